// The error line on stderr: its form, and never on the caller's line.
#include "host/error_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Variables = std::map<std::string, std::string>;

host::Environment environmentOf(const Variables& variables)
{
    return [&variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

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
    host::writeErrorLines(environmentOf(onTheSocket), "Runtime error 2\r\n", pair[0]);
    char byte = 0;
    EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), -1);  // nothing arrived
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
