// Child programs: the relay between the caller's line and the child, its stderr on the
// machine's console, exec errors and exit codes, what the child inherits, how a child is
// stopped on carrier loss or SIGHUP, and the shell on a terminal.
#include "host/programs/process_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/hangup.h"
#include "tests/support/scripted_line.h"

namespace {

namespace fs = std::filesystem;

// The machine's console as the program's stderr reaches it; a hangup noted at a text, to
// stand for a SIGHUP that comes while the program runs.
struct RecordingConsole : pc::ProgramConsole {
    void write(std::string_view written) override
    {
        text += written;
        if (!hangUpAt.empty() && text.find(hangUpAt) != std::string::npos) {
            hangUpAt.clear();
            host::noteHangup();
        }
    }
    std::string text;
    std::string hangUpAt;
};

// Loses carrier once the child says it is ready (has set its traps), by making a file.
class HangingUpLine : public ScriptedLine {
public:
    explicit HangingUpLine(fs::path ready) : ready_(std::move(ready)) {}
    void service() override
    {
        if (fs::exists(ready_)) setCarrier(false);
    }

private:
    fs::path ready_;
};

// A child that notes each SIGHUP and SIGTERM it gets and ends only by SIGKILL; once its traps
// are set it makes the file "ready" and says so on stderr.
std::string stubbornChild(const fs::path& directory)
{
    std::string notes = (directory / "signals").string();
    return "trap 'echo HUP >> " + notes + "' HUP; trap 'echo TERM >> " + notes + "' TERM; echo $$ > " +
           (directory / "pid").string() + "; : > " + (directory / "ready").string() +
           "; echo ready >&2; while :; do sleep 1; done";
}

// The child's signals in order, once it has ended and been reaped.
std::string signalsOfEndedChild(const fs::path& directory)
{
    pid_t pid = 0;
    std::ifstream(directory / "pid") >> pid;
    EXPECT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0);  // ended and reaped
    std::ifstream notes(directory / "signals");
    return std::string(std::istreambuf_iterator<char>(notes), std::istreambuf_iterator<char>());
}

class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quendrix-runner-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    pc::ProgramResult sh(const std::string& script, pc::Line* relay)
    {
        return runner.run("/bin/sh", {"-c", script}, relay, console);
    }

    fs::path directory;
    host::ProcessRunner runner{"/bin/sh", -1};
    ScriptedLine line;
    RecordingConsole console;
};

TEST_F(ProcessRunnerTest, RelaysTheCallersBytesBothWaysUntilTheChildEnds)
{
    line.pushCallerBytes("hello\n");
    EXPECT_EQ(sh("read word; printf 'got:%s\\n' \"$word\"; printf '\\377\\001'", &line).error, 0);
    EXPECT_EQ(line.sent(), "got:hello\n\xFF\x01");  // raw: no CR added, every byte as it is
}

TEST_F(ProcessRunnerTest, ArgumentsAreAVectorNotAShellString)
{
    EXPECT_EQ(runner.run("/usr/bin/printf", {"[%s]", "a b; echo x", "$HOME", "`id`"}, &line, console).error, 0);
    EXPECT_EQ(line.sent(), "[a b; echo x][$HOME][`id`]");
}

TEST_F(ProcessRunnerTest, ExecErrorsAreDosErrors)
{
    EXPECT_EQ(runner.run((directory / "missing").string(), {}, &line, console).error, 2);
    fs::path plain = directory / "plain";
    std::ofstream(plain) << "#!/bin/sh\necho no\n";
    EXPECT_EQ(runner.run(plain.string(), {}, &line, console).error, 5);
    EXPECT_EQ(line.sent(), "");
    EXPECT_EQ(console.text, "");
}

TEST_F(ProcessRunnerTest, ChildHasItsOwnGroupDefaultSignalsAndOnlyStdio)
{
    int leaked = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(leaked, 3);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before{};
    sigaction(SIGINT, &ignore, &before);
    std::string script = "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo group;"
                         "grep -q '^SigIgn:\t0*$' /proc/$$/status && echo signals;"
                         "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] || echo closed";
    EXPECT_EQ(sh(script, &line).error, 0);
    sigaction(SIGINT, &before, nullptr);
    close(leaked);
    EXPECT_EQ(line.sent(), "group\nsignals\nclosed\n");
}

TEST_F(ProcessRunnerTest, StderrGoesToTheConsoleAsDosTextAndNeverToTheCaller)
{
    // UTF-8 becomes code page 437 (é is 82h), a character split across writes included.
    pc::ProgramResult result =
        sh("printf 'Sending: caf\\303' >&2; sleep 0.1; printf '\\251.txt\\nBytes Sent: 1024\\r' >&2; echo data", &line);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(console.text, "Sending: caf\x82.txt\r\nBytes Sent: 1024\r");
    EXPECT_EQ(line.sent(), "data\n");
}

struct EndCase {
    const char* name;
    const char* script;
    uint8_t exitCode;
    bool stopped;
};

class ProgramEnds : public ProcessRunnerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, AreReportedAsTheyHappened)
{
    pc::ProgramResult result = sh(GetParam().script, &line);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_EQ(result.stopped, GetParam().stopped);
}

INSTANTIATE_TEST_SUITE_P(Runner, ProgramEnds,
                         ::testing::Values(EndCase{"Success", "exit 0", 0, false}, EndCase{"Failure", "exit 128", 128, false},
                                           EndCase{"Signal", "kill -TERM $$", 0, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ProcessRunnerTest, CarrierLossSendsTheGroupSighupSigtermThenSigkill)
{
    HangingUpLine hangingUp(directory / "ready");
    pc::ProgramResult result = sh(stubbornChild(directory), &hangingUp);
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(signalsOfEndedChild(directory), "HUP\nTERM\n");
}

// The relay sleeps until the child does something or ends (its pidfd), rather than looking
// at it every few milliseconds.
TEST_F(ProcessRunnerTest, TheRelaySleepsThroughAQuietChild)
{
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    EXPECT_EQ(sh("sleep 1", nullptr).exitCode, 0);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    // The child's start and end; a 20 ms look would be fifty.
    EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 10);
}

TEST_F(ProcessRunnerTest, SighupWithoutALineStopsTheChild)
{
    console.hangUpAt = "ready";
    pc::ProgramResult result = sh(stubbornChild(directory), nullptr);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(signalsOfEndedChild(directory), "HUP\nTERM\n");
}

// Gives the caller's answer once the console has noted its hangup, so the child outlives it.
class AnswerAfterHangup : public ScriptedLine {
public:
    explicit AnswerAfterHangup(const RecordingConsole& console) : console_(console) {}
    void service() override
    {
        if (!answered_ && console_.hangUpAt.empty()) pushCallerBytes("done\n");
        answered_ = answered_ || console_.hangUpAt.empty();
    }

private:
    const RecordingConsole& console_;
    bool answered_ = false;
};

// The sysop's window closed while the caller's program runs: that SIGHUP is no reason to stop it.
TEST_F(ProcessRunnerTest, ACallersProgramGoesOnWhenOnlyTheConsoleTerminalHangsUp)
{
    host::noteConsoleHungUp();
    console.hangUpAt = "ready";
    AnswerAfterHangup caller(console);
    pc::ProgramResult result = sh("echo ready >&2; read word; exit 3", &caller);
    host::setConsoleTerminal(-1);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.exitCode, 3);
}

// A caller slow to read: the line holds (CTS low) through its first services; notes whether
// each byte came while the line was relaying.
class HoldingLine : public ScriptedLine {
public:
    HoldingLine() { setClearToSend(false); }
    void service() override { setClearToSend(++services_ > 20); }
    void putByte(uint8_t byte) override
    {
        heldBytes_ += clearToSend() ? 0 : 1;
        untranslated_ = untranslated_ && relaying();
        ScriptedLine::putByte(byte);
    }
    int heldBytes() const { return heldBytes_; }
    bool untranslated() const { return untranslated_; }

private:
    int services_ = 0;
    int heldBytes_ = 0;
    bool untranslated_ = true;
};

TEST_F(ProcessRunnerTest, AProgramsOutputWaitsForALineThatHoldsAndPassesUntranslated)
{
    HoldingLine holding;
    EXPECT_EQ(sh("printf 'last words\\212'", &holding).error, 0);  // ends at once, its bytes still on the way
    EXPECT_EQ(holding.sent(), "last words\x8A");
    EXPECT_EQ(holding.heldBytes(), 0);
    EXPECT_TRUE(holding.untranslated());
    EXPECT_FALSE(holding.relaying());
}

TEST_F(ProcessRunnerTest, NoLineMeansNoRelay)
{
    EXPECT_EQ(sh("echo nowhere", nullptr).error, 0);
}

TEST(ProcessRunnerShell, RunsOnTheSysopsTerminal)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const char keys[] = "echo shell-$((6*7)); exit\n";
    ASSERT_EQ(write(master, keys, sizeof keys - 1), ssize_t(sizeof keys - 1));
    host::ProcessRunner runner("/bin/sh", slave);
    ScriptedLine caller;
    EXPECT_EQ(runner.runShell(&caller).error, 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    EXPECT_NE(shown.find("shell-42"), std::string::npos) << shown;
    close(master);
    close(slave);

    EXPECT_EQ(host::ProcessRunner("/nonexistent/shell", -1).runShell(&caller).error, 2);
}

// A BBS's own pty behind the door that nobody reads: a shell there would hold the chat.
TEST(ProcessRunnerShell, IsNotRunOnATerminalNobodyReads)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    host::ProcessRunner runner("/bin/sh", slave, [] { return false; });
    ScriptedLine caller;
    EXPECT_EQ(runner.runShell(&caller).error, 2);
    close(master);
    close(slave);
}

TEST_F(ProcessRunnerTest, ACallerWhoHangsUpEndsTheShellAsTheUploadProgram)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fs::path shell = directory / "shell";
    std::ofstream(shell) << "#!/bin/sh\n" << stubbornChild(directory) << "\n";
    fs::permissions(shell, fs::perms::owner_all);
    HangingUpLine hangingUp(directory / "ready");
    pc::ProgramResult result = host::ProcessRunner(shell.string(), slave).runShell(&hangingUp);
    close(master);
    close(slave);
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(signalsOfEndedChild(directory), "HUP\nTERM\n");
}

}  // namespace
