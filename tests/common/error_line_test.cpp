// The error lines: their form on stderr, never on the caller's line but in the system log
// then, and in QUENDRIX_LOG's file when the sysop names one.
#include "common/error_line.h"
#include "common/log_line.h"

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/environment_of.h"
#include "tests/support/other_user.h"

namespace {

using test_support::environmentOf;
using test_support::Variables;

// A pipe standing for stderr: what was written to it.
struct ErrorPipe {
    ErrorPipe() { EXPECT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0); }
    ~ErrorPipe()
    {
        close(ends[0]);
        close(ends[1]);
    }
    std::string written() const
    {
        char buffer[512];
        ssize_t got = read(ends[0], buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
    }
    int ends[2] = {-1, -1};
};

TEST(ErrorLine, IsOneLineInTheWordsShownInUtf8WithoutBells)
{
    ErrorPipe stderrPipe;
    Variables variables{{"QUENDRIX_COM1", "listen:127.0.0.1:2323"}};
    host::writeErrorLines(environmentOf(variables),
                          host::doorErrorText("ERROR: Cannot load CAF\x90.SYS\a\a\r\nRuntime error 2\r\n"),
                          stderrPipe.ends[1]);
    EXPECT_EQ(stderrPipe.written(), "quendrix: ERROR: Cannot load CAFÉ.SYS\nquendrix: Runtime error 2\n");
}

TEST(ErrorLine, OfALinuxSettingKeepsItsUtf8AndLosesItsEscapes)
{
    ErrorPipe stderrPipe;
    host::writeErrorLines(environmentOf({}), "QUENDRIX_CONSOLE=socket:/srv/café\x1b[2J.sock: No such file\n",
                          stderrPipe.ends[1]);
    EXPECT_EQ(stderrPipe.written(), "quendrix: QUENDRIX_CONSOLE=socket:/srv/café[2J.sock: No such file\n");
}

TEST(ErrorLine, NeverReachesTheCallersLine)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string fdValue = "fd:" + std::to_string(pair[0]);
    struct Case {
        std::string value;
        int errorFd;
        bool reaches;
    };
    const Case cases[] = {
        {fdValue, pair[0], true},                  // stderr is the caller's socket
        {fdValue + ",telnet,utf8", pair[0], true},
        {"stdio", STDOUT_FILENO, true},            // the BBS put stderr on the caller, with stdout
        {"stdio,nosuchoption", STDIN_FILENO, true},  // a bad setting is still kept from the caller
        {fdValue, pair[1], false},
        {"listen:127.0.0.1:2323", STDOUT_FILENO, false},
        {"pty", STDIN_FILENO, false},
    };
    for (const Case& c : cases) {
        Variables variables{{"QUENDRIX_COM2", c.value}};
        EXPECT_EQ(host::errorOutputReachesCaller(environmentOf(variables), c.errorFd), c.reaches) << c.value;
    }
    Variables onTheSocket{{"QUENDRIX_COM1", fdValue}};
    host::writeErrorLines(environmentOf(onTheSocket), "Runtime error 2\r\n", pair[0], [](std::string_view) { return true; });
    char byte = 0;
    EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), -1);  // nothing arrived
    close(pair[0]);
    close(pair[1]);
}

// What the system log was given.
struct FakeSystemLog {
    std::vector<std::string> lines;
    host::SystemLog writer()
    {
        return [this](std::string_view line) {
            lines.emplace_back(line);
            return true;
        };
    }
};

// A socket pair whose one end is the caller's line on QUENDRIX_COM1 and stands for stderr.
struct CallersLine {
    CallersLine()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        variables["QUENDRIX_COM1"] = "fd:" + std::to_string(ends[0]);
    }
    ~CallersLine()
    {
        close(ends[0]);
        close(ends[1]);
    }
    bool received() const
    {
        char byte = 0;
        return recv(ends[1], &byte, 1, MSG_DONTWAIT) > 0;
    }
    int ends[2] = {-1, -1};
    Variables variables;
};

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ErrorLog : public ::testing::Test {
protected:
    ErrorLog()
    {
        char pattern[] = "/tmp/quendrix-error-log-XXXXXX";
        directory = mkdtemp(pattern);
    }
    ~ErrorLog() override { std::filesystem::remove_all(directory); }
    std::filesystem::path directory;
};

TEST_F(ErrorLog, WhenStderrIsTheCallersLineTheLinesGoToTheSystemLog)
{
    CallersLine caller;
    FakeSystemLog systemLog;
    host::writeErrorLines(environmentOf(caller.variables), "ERROR: Cannot load DOOR.SYS\r\n\x1b[2JRuntime error 2\r\n",
                          caller.ends[0], systemLog.writer());
    EXPECT_EQ(systemLog.lines, (std::vector<std::string>{"ERROR: Cannot load DOOR.SYS", "[2JRuntime error 2"}));
    EXPECT_FALSE(caller.received());
}

TEST_F(ErrorLog, StderrThatIsNoCallersGetsTheLinesAndTheSystemLogNone)
{
    ErrorPipe stderrPipe;
    FakeSystemLog systemLog;
    host::writeErrorLines(environmentOf({}), "Runtime error 2\n", stderrPipe.ends[1], systemLog.writer());
    EXPECT_EQ(stderrPipe.written(), "quendrix: Runtime error 2\n");
    EXPECT_TRUE(systemLog.lines.empty());
}

// In every case: beside a caller's line or a safe stderr, neither of which gets anything.
TEST_F(ErrorLog, QuendrixLogAppendsToTheSysopsFileMadePrivate)
{
    const std::filesystem::path log = directory / "door.log";
    CallersLine caller;
    Variables variables = caller.variables;
    variables["QUENDRIX_LOG"] = log.string();
    FakeSystemLog systemLog;
    host::writeErrorLines(environmentOf(variables), "ERROR: Cannot load DOOR.SYS\r\n", caller.ends[0],
                          systemLog.writer());
    ErrorPipe stderrPipe;
    host::writeErrorLines(environmentOf({{"QUENDRIX_LOG", log.string()}}), "Runtime error 2\n", stderrPipe.ends[1],
                          systemLog.writer());
    EXPECT_FALSE(caller.received());
    EXPECT_EQ(stderrPipe.written(), "");
    EXPECT_TRUE(systemLog.lines.empty());
    const std::string text = fileText(log);
    const std::string process = " quendrix[" + std::to_string(getpid()) + "]: ";
    EXPECT_NE(text.find(process + "ERROR: Cannot load DOOR.SYS\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(process + "Runtime error 2\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Once the door has said its node, the lines of several nodes in one log can be told apart.
TEST_F(ErrorLog, TheNodeJoinsTheStampOnceKnown)
{
    const std::filesystem::path log = directory / "door.log";
    CallersLine caller;
    FakeSystemLog systemLog;
    host::setLogNode(2);
    host::writeErrorLines(environmentOf({{"QUENDRIX_LOG", log.string()}}), "Runtime error 2\n", STDERR_FILENO,
                          systemLog.writer());
    host::writeErrorLines(environmentOf(caller.variables), "Runtime error 5\n", caller.ends[0], systemLog.writer());
    host::setLogNode(0);
    EXPECT_TRUE(fileText(log).ends_with(" quendrix[" + std::to_string(getpid()) + "] node 2: Runtime error 2\n"))
        << fileText(log);
    EXPECT_EQ(systemLog.lines, std::vector<std::string>{"node 2: Runtime error 5"});
}

// A program of the door's writes where the door's lines go: QUENDRIX_LOG's file, or stderr
// when that is not the caller's line; never the caller's line.
TEST_F(ErrorLog, TheDoorsProgramsWriteWhereTheLinesGo)
{
    const std::filesystem::path log = directory / "door.log";
    CallersLine caller;
    ErrorPipe stderrPipe;
    auto writeThrough = [](int fd) {
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "alert: no answer\n", 17), 17);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        close(fd);
    };
    writeThrough(host::errorLogDescriptor(environmentOf({}), stderrPipe.ends[1]));
    EXPECT_EQ(stderrPipe.written(), "alert: no answer\n");
    EXPECT_EQ(host::errorLogDescriptor(environmentOf(caller.variables), caller.ends[0]), -1);
    Variables variables = caller.variables;
    variables["QUENDRIX_LOG"] = log.string();
    writeThrough(host::errorLogDescriptor(environmentOf(variables), caller.ends[0]));
    EXPECT_EQ(fileText(log), "alert: no answer\n");
    EXPECT_FALSE(caller.received());
}

// A log that cannot be opened (a planted symlink, a FIFO, a missing directory): said first
// where the lines then go, and the symlink's target is never written.
TEST_F(ErrorLog, AQuendrixLogThatCannotBeOpenedIsSaidWhereTheLinesGoInstead)
{
    const std::filesystem::path target = directory / "passwd";
    std::ofstream(target) << "root:x:0:0\n";
    std::filesystem::create_symlink(target, directory / "planted.log");
    ASSERT_EQ(mkfifo((directory / "fifo.log").c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        {"planted.log", "a symbolic link, which the door does not follow"},
        {"fifo.log", "not a regular file"},
        {"nowhere/door.log", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::string path = (directory / c.file).string();
        SCOPED_TRACE(path);
        const std::string said = "QUENDRIX_LOG=" + path + ": cannot append to it: " + c.reason;
        ErrorPipe stderrPipe;
        FakeSystemLog systemLog;
        host::writeErrorLines(environmentOf({{"QUENDRIX_LOG", path}}), "Runtime error 2\n", stderrPipe.ends[1],
                              systemLog.writer());
        EXPECT_EQ(stderrPipe.written(),
                  "quendrix: " + said + "; the door's error lines go to stderr\nquendrix: Runtime error 2\n");
        CallersLine caller;
        Variables variables = caller.variables;
        variables["QUENDRIX_LOG"] = path;
        host::writeErrorLines(environmentOf(variables), "Runtime error 2\n", caller.ends[0], systemLog.writer());
        EXPECT_EQ(systemLog.lines, (std::vector<std::string>{said + "; the door's error lines go to the system log",
                                                             "Runtime error 2"}));
        EXPECT_FALSE(caller.received());
    }
    EXPECT_EQ(fileText(target), "root:x:0:0\n");
}

// Another user made the log file first where anyone may write (0666, in a directory like
// /tmp): its owner would read every line. Refused in one line on stderr, and never written,
// by the door or by its programs.
TEST_F(ErrorLog, AQuendrixLogOfAnotherUsersIsRefused)
{
    test_support::OtherUser stranger;
    if (!stranger.ready()) GTEST_SKIP() << stranger.whyNot();
    std::filesystem::permissions(directory, std::filesystem::perms(0755));
    const std::filesystem::path shared = directory / "shared";
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(01777));
    const std::string path = (shared / "door.log").string();
    ASSERT_TRUE(stranger.run([&] {
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        return fd >= 0 && fchmod(fd, 0666) == 0 && close(fd) == 0;
    }));
    const std::string doorUser = std::string(getpwuid(geteuid())->pw_name) + " (uid " + std::to_string(geteuid()) + ")";
    ErrorPipe stderrPipe;
    FakeSystemLog systemLog;
    const Variables variables{{"QUENDRIX_LOG", path}};
    host::writeErrorLines(environmentOf(variables), "Runtime error 2\n", stderrPipe.ends[1], systemLog.writer());
    EXPECT_EQ(stderrPipe.written(), "quendrix: QUENDRIX_LOG=" + path + ": cannot append to it: it belongs to " +
                                        stranger.name() + " (uid " + std::to_string(stranger.uid()) +
                                        "), not to the door's user " + doorUser +
                                        "; the door's error lines go to stderr\nquendrix: Runtime error 2\n");
    const int programs = host::errorLogDescriptor(environmentOf(variables), stderrPipe.ends[1]);
    ASSERT_GE(programs, 0);
    EXPECT_EQ(write(programs, "alert\n", 6), 6);
    close(programs);
    EXPECT_EQ(stderrPipe.written(), "alert\n");
    EXPECT_EQ(fileText(path), "");
}

// The door's lines as it writes them: a QUENDRIX_LOG that cannot be opened is said once, with
// the first of them, and the later ones follow where it said.
TEST_F(ErrorLog, AtOnceARefusedLogIsSaidOnce)
{
    const std::string path = (directory / "nowhere" / "door.log").string();
    const Variables variables{{"QUENDRIX_LOG", path}};
    ErrorPipe stderrPipe;
    host::ErrorLinesAtOnce lines(environmentOf(variables), stderrPipe.ends[1]);
    lines.write("The drop file makes this a local call\r\n");
    lines.write("Runtime error 5: PAGE.LOG: access denied\r\n");
    EXPECT_EQ(stderrPipe.written(), "quendrix: QUENDRIX_LOG=" + path +
                                        ": cannot append to it: No such file or directory; the door's error lines go "
                                        "to stderr\nquendrix: The drop file makes this a local call\nquendrix: "
                                        "Runtime error 5: PAGE.LOG: access denied\n");
}

// With no system log to take them (this machine has no /dev/log), the lines beside a
// caller's line go to the door directory's file rather than nowhere, stamped as in
// QUENDRIX_LOG's.
TEST_F(ErrorLog, WithNoSystemLogTheLinesGoToTheFallbackFile)
{
    if (!std::filesystem::exists("/dev/log")) {
        EXPECT_FALSE(host::systemLogLine("a line for no system log"));
    }
    const std::filesystem::path fallback = directory / "quendrix.log";
    CallersLine caller;
    std::vector<std::string> offered;
    const host::SystemLog none = [&offered](std::string_view line) {
        offered.emplace_back(line);
        return false;
    };
    host::writeErrorLines(environmentOf(caller.variables), "ERROR: Cannot load DOOR.SYS\r\nRuntime error 2\r\n",
                          caller.ends[0], none, fallback.string());
    EXPECT_EQ(offered, std::vector<std::string>{"ERROR: Cannot load DOOR.SYS"});
    const std::string text = fileText(fallback);
    const std::string process = " quendrix[" + std::to_string(getpid()) + "]: ";
    EXPECT_NE(text.find(process + "ERROR: Cannot load DOOR.SYS\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(process + "Runtime error 2\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_FALSE(caller.received());
}

// The lines wait for the door's end only where they would land inside the sysop's screen:
// on stderr that is a terminal while the view draws on one.
TEST(ErrorLine, WaitsForTheEndOnlyOnTheViewsTerminal)
{
    int terminal = -1;
    int other = -1;
    ASSERT_EQ(openpty(&other, &terminal, nullptr, nullptr, nullptr), 0);
    ErrorPipe stderrPipe;
    const std::string onTerminal = "fd:" + std::to_string(terminal);
    const struct {
        const char* name;
        Variables variables;
        int errorFd;
        bool view;
        bool waits;
    } cases[] = {
        {"the sysop's terminal", {}, terminal, true, true},
        {"the same with no view", {}, terminal, false, false},
        {"a log file", {{"QUENDRIX_LOG", "/var/log/door.log"}}, terminal, true, false},
        {"the caller's terminal: the system log", {{"QUENDRIX_COM1", onTerminal}}, terminal, true, false},
        {"a pipe", {}, stderrPipe.ends[1], true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::errorLinesWaitForTheEnd(environmentOf(c.variables), c.errorFd, c.view), c.waits) << c.name;
    }
    close(terminal);
    close(other);
}

}  // namespace
