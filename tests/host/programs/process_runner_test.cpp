// Child programs: the relay between the caller's line and the child, exec errors, what the
// child inherits, carrier loss, and the shell on a terminal.
#include "host/programs/process_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scripted_line.h"

namespace {

namespace fs = std::filesystem;

class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quendrix-runner-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    uint16_t sh(const std::string& script, pc::Line* relay) { return runner.run("/bin/sh", {"-c", script}, relay); }

    fs::path directory;
    host::ProcessRunner runner{"/bin/sh", -1};
    ScriptedLine line;
};

TEST_F(ProcessRunnerTest, RelaysTheCallersBytesBothWaysUntilTheChildEnds)
{
    line.pushCallerBytes("hello\n");
    EXPECT_EQ(sh("read word; printf 'got:%s\\n' \"$word\"; printf '\\377\\001'", &line), 0);
    EXPECT_EQ(line.sent(), "got:hello\n\xFF\x01");  // raw: no CR added, every byte as it is
}

TEST_F(ProcessRunnerTest, ArgumentsAreAVectorNotAShellString)
{
    EXPECT_EQ(runner.run("/usr/bin/printf", {"[%s]", "a b; echo x", "$HOME", "`id`"}, &line), 0);
    EXPECT_EQ(line.sent(), "[a b; echo x][$HOME][`id`]");
}

TEST_F(ProcessRunnerTest, ExecErrorsAreDosErrors)
{
    EXPECT_EQ(runner.run((directory / "missing").string(), {}, &line), 2);
    fs::path plain = directory / "plain";
    std::ofstream(plain) << "#!/bin/sh\necho no\n";
    EXPECT_EQ(runner.run(plain.string(), {}, &line), 5);
    EXPECT_EQ(line.sent(), "");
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
    EXPECT_EQ(sh(script, &line), 0);
    sigaction(SIGINT, &before, nullptr);
    close(leaked);
    EXPECT_EQ(line.sent(), "group\nsignals\nclosed\n");
}

// Loses carrier a while after the child has started.
class DroppingLine : public ScriptedLine {
public:
    void service() override
    {
        if (++services_ == 10) setCarrier(false);
    }

private:
    int services_ = 0;
};

TEST_F(ProcessRunnerTest, CarrierLossEndsTheChildsGroup)
{
    DroppingLine dropping;
    fs::path pidFile = directory / "pid";
    auto start = std::chrono::steady_clock::now();
    // The child ignores SIGTERM, so only the SIGKILL after the grace ends it.
    EXPECT_EQ(sh("trap '' TERM; echo $$ > " + pidFile.string() + "; sleep 30 & wait; sleep 30", &dropping), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0);  // ended and reaped
}

// A caller slow to read: the line holds (CTS low) through its first services; notes whether
// each byte came while the line was relaying.
class HoldingLine : public ScriptedLine {
public:
    void service() override { ++services_; }
    bool clearToSend() const override { return services_ > 20; }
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
    EXPECT_EQ(sh("printf 'last words\\212'", &holding), 0);  // ends at once, its bytes still on the way
    EXPECT_EQ(holding.sent(), "last words\x8A");
    EXPECT_EQ(holding.heldBytes(), 0);
    EXPECT_TRUE(holding.untranslated());
    EXPECT_FALSE(holding.relaying());
}

TEST_F(ProcessRunnerTest, NoLineMeansNoRelay)
{
    EXPECT_EQ(sh("echo nowhere", nullptr), 0);
}

TEST(ProcessRunnerShell, RunsOnTheSysopsTerminal)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const char keys[] = "echo shell-$((6*7)); exit\n";
    ASSERT_EQ(write(master, keys, sizeof keys - 1), ssize_t(sizeof keys - 1));
    host::ProcessRunner runner("/bin/sh", slave);
    EXPECT_EQ(runner.runShell(), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    EXPECT_NE(shown.find("shell-42"), std::string::npos) << shown;
    close(master);
    close(slave);

    EXPECT_EQ(host::ProcessRunner("/nonexistent/shell", -1).runShell(), 2);
}

}  // namespace
