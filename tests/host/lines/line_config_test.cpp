// QUENDRIX_COMn values: every kind and option, the errors, and the socket kinds opened for
// real on loopback.
#include "host/lines/line_config.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <future>
#include <string>
#include <vector>

#include "tests/host/lines/line_test_support.h"

namespace {

using host::LineKind;

struct ParseCase {
    std::string value;
    LineKind kind;
    std::string argument;  // the descriptor, host:port or device
    bool telnet;
    bool utf8;
    bool paced;
};

std::string argumentOf(const host::LineValue& parsed)
{
    switch (parsed.kind) {
    case LineKind::Fd:
        return std::to_string(parsed.fd);
    case LineKind::Listen:
    case LineKind::Connect:
        return parsed.host + "|" + parsed.port;
    case LineKind::Serial:
        return parsed.device;
    default:
        return "";
    }
}

TEST(LineConfig, ParsesEveryKindAndOption)
{
    const std::vector<ParseCase> cases{
        {"stdio", LineKind::Stdio, "", false, false, false},
        {"stdio,telnet,utf8", LineKind::Stdio, "", true, true, false},
        {"fd:5", LineKind::Fd, "5", false, false, false},
        {"fd:0,paced", LineKind::Fd, "0", false, false, true},
        {"listen:127.0.0.1:2323", LineKind::Listen, "127.0.0.1|2323", true, false, false},
        {"listen:0.0.0.0:23,raw,utf8", LineKind::Listen, "0.0.0.0|23", false, true, false},
        {"listen:[::1]:2323", LineKind::Listen, "::1|2323", true, false, false},
        {"connect:bbs.example.org:23", LineKind::Connect, "bbs.example.org|23", false, false, false},
        {"connect:10.0.0.1:65535,telnet", LineKind::Connect, "10.0.0.1|65535", true, false, false},
        {"serial:/dev/ttyS0", LineKind::Serial, "/dev/ttyS0", false, false, false},
        {"serial:/dev/ttyUSB1,paced,raw", LineKind::Serial, "/dev/ttyUSB1", false, false, true},
        {"pty,utf8,utf8", LineKind::Pty, "", false, true, false},
    };
    for (const ParseCase& c : cases) {
        host::LineValue parsed;
        std::string error;
        ASSERT_TRUE(host::parseLineValue(c.value, parsed, error)) << c.value << ": " << error;
        EXPECT_EQ(parsed.kind, c.kind) << c.value;
        EXPECT_EQ(argumentOf(parsed), c.argument) << c.value;
        EXPECT_EQ(parsed.options.telnet, c.telnet) << c.value;
        EXPECT_EQ(parsed.options.utf8, c.utf8) << c.value;
        EXPECT_EQ(parsed.options.paced, c.paced) << c.value;
    }
}

struct CallerOptionsCase {
    std::string value;
    bool utf8;
    bool autoCharset;
    bool keepDel;
    uint32_t stallLimitS;
    bool keepKeys = false;
};

TEST(LineConfig, ParsesTheCallersTerminalOptions)
{
    const std::vector<CallerOptionsCase> cases{
        {"listen:127.0.0.1:2323", false, true, false, 60},
        {"listen:127.0.0.1:2323,utf8", true, false, false, 60},
        {"listen:127.0.0.1:2323,cp437", false, false, false, 60},
        {"stdio", false, false, false, 60},
        {"fd:3,auto,auto", false, true, false, 60},
        {"serial:/dev/ttyS0,del", false, false, true, 60},
        {"connect:h:23,utf8,del,stall:5", true, false, true, 5},
        {"listen:127.0.0.1:2323,keys", false, true, false, 60, true},
        {"stdio,utf8,keys,del", true, false, true, 60, true},
    };
    for (const CallerOptionsCase& c : cases) {
        host::LineValue parsed;
        std::string error;
        ASSERT_TRUE(host::parseLineValue(c.value, parsed, error)) << c.value << ": " << error;
        EXPECT_EQ(parsed.options.utf8, c.utf8) << c.value;
        EXPECT_EQ(parsed.options.autoCharset, c.autoCharset) << c.value;
        EXPECT_EQ(parsed.options.keepDel, c.keepDel) << c.value;
        EXPECT_EQ(parsed.options.stallLimitS, c.stallLimitS) << c.value;
        EXPECT_EQ(parsed.options.keepKeys, c.keepKeys) << c.value;
    }
}

TEST(LineConfig, NamesTheReasonForABadValue)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "unknown kind \"\""},
        {"modem", "unknown kind \"modem\""},
        {"STDIO", "unknown kind \"STDIO\""},
        {"stdio:1", "stdio takes no argument"},
        {"pty:", "pty takes no argument"},
        {"fd:", "bad descriptor number \"\""},
        {"fd:x", "bad descriptor number \"x\""},
        {"fd:-1", "bad descriptor number \"-1\""},
        {"listen:2323", "expected HOST:PORT"},
        {"listen::2323", "missing host"},
        {"connect:host:0", "bad port \"0\""},
        {"connect:host:65536", "bad port \"65536\""},
        {"listen:host:23x", "bad port \"23x\""},
        {"listen:host:", "bad port \"\""},
        {"serial:", "missing device"},
        {"serial", "missing device"},
        {"stdio,fast", "unknown option \"fast\""},
        {"stdio,", "unknown option \"\""},
        {"listen:h:23,telnet,raw", "telnet and raw exclude each other"},
        {"stdio,utf8,auto", "utf8, cp437 and auto exclude each other"},
        {"listen:h:23,cp437,utf8", "utf8, cp437 and auto exclude each other"},
        {"stdio,stall:0", "bad stall \"0\""},
        {"stdio,stall:", "bad stall \"\""},
        {"stdio,stall:3601", "bad stall \"3601\""},
    };
    for (const auto& [value, reason] : cases) {
        host::LineValue parsed;
        std::string error;
        EXPECT_FALSE(host::parseLineValue(value, parsed, error)) << value;
        EXPECT_NE(error.find(reason), std::string::npos) << value << " gave: " << error;
        error.clear();
        EXPECT_EQ(host::openLine(value, error), nullptr) << value;
        EXPECT_NE(error.find(reason), std::string::npos) << value << " gave: " << error;
    }
}

TEST(LineConfig, OpeningFailsWithTheSystemsReason)
{
    int busyPort = 0;
    line_test::Fd busy = line_test::listenLoopback(busyPort);
    const int closedPort = line_test::freePort();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"fd:987", "descriptor 987 is not open"},
        {"serial:/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory"},
        {"serial:/dev/null", "/dev/null is not a serial device"},
        {"listen:127.0.0.1:" + std::to_string(busyPort), "Address already in use"},
        {"connect:127.0.0.1:" + std::to_string(closedPort), "Connection refused"},
    };
    for (const auto& [value, reason] : cases) {
        std::string error;
        EXPECT_EQ(host::openLine(value, error), nullptr) << value;
        EXPECT_NE(error.find(reason), std::string::npos) << value << " gave: " << error;
    }
}

TEST(LineConfig, ListenAnswersACallerWithTheNegotiation)
{
    const int port = line_test::freePort();
    std::string error;
    auto opening = std::async(std::launch::async, [&] {
        return host::openLine("listen:127.0.0.1:" + std::to_string(port), error, "COM1");
    });
    line_test::Fd caller = line_test::connectLoopback(port);
    ASSERT_GE(caller.get(), 0);
    std::unique_ptr<pc::Line> line = opening.get();
    ASSERT_NE(line, nullptr) << error;
    EXPECT_EQ(line_test::readBytes(caller.get(), 15),
              std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15));
    // The listener is gone: nobody else gets in.
    EXPECT_LT(line_test::connectLoopbackOnce(port).get(), 0);

    line_test::writeAll(caller.get(), "hi\r\n");
    line->service();
    std::string got;
    uint8_t byte = 0;
    for (int attempt = 0; attempt < 100 && got.size() < 3; ++attempt) {
        line->service();
        while (line->takeByte(byte)) got.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(got, "hi\r");
}

TEST(LineConfig, ConnectIsRawByDefault)
{
    int port = 0;
    line_test::Fd listener = line_test::listenLoopback(port);
    std::string error;
    std::unique_ptr<pc::Line> line = host::openLine("connect:127.0.0.1:" + std::to_string(port), error);
    ASSERT_NE(line, nullptr) << error;
    line_test::Fd far(accept(listener.get(), nullptr, nullptr));
    line->putByte(0xFF);
    line->putByte('\r');
    line->drain();
    EXPECT_EQ(line_test::readBytes(far.get(), 3, 200), "\xFF\r");
}

// Puts a descriptor of the test's choosing in place of a standard one for a while.
class Redirect {
public:
    Redirect(int standardFd, int replacement) : standardFd_(standardFd), saved_(dup(standardFd))
    {
        dup2(replacement, standardFd);
    }
    ~Redirect() { dup2(saved_.get(), standardFd_); }

private:
    int standardFd_;
    line_test::Fd saved_;
};

TEST(LineConfig, StdioReadsStdinAndWritesStdout)
{
    line_test::Pair in = line_test::socketPair();
    line_test::Pair out = line_test::socketPair();
    std::string error;
    std::string got;
    std::string sent;
    {
        Redirect stdinFromPeer(STDIN_FILENO, in.line.get());
        Redirect stdoutToPeer(STDOUT_FILENO, out.line.get());
        std::unique_ptr<pc::Line> line = host::openLine("stdio", error);
        if (line) {
            line_test::writeAll(in.peer.get(), "k");
            uint8_t byte = 0;
            for (int attempt = 0; attempt < 100 && got.empty(); ++attempt) {
                line->service();
                while (line->takeByte(byte)) got.push_back(static_cast<char>(byte));
            }
            line->putByte('x');
            line->drain();
            sent = line_test::readBytes(out.peer.get(), 1);
        }
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(got, "k");
    EXPECT_EQ(sent, "x");
}

TEST(LineConfig, PtyNamesItsOtherEndAndWaitsForATerminal)
{
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    line_test::Fd messages(pipeFds[0]);
    line_test::Fd messagesIn(pipeFds[1]);
    std::string error;
    std::string message;
    std::future<std::unique_ptr<pc::Line>> opening;
    {
        Redirect stderrToPipe(STDERR_FILENO, messagesIn.get());
        opening = std::async(std::launch::async, [&] { return host::openLine("pty", error, "COM2"); });
        for (char c = 0; read(messages.get(), &c, 1) == 1 && c != '\n';) message.push_back(c);
    }
    const std::string prefix = "COM2 is /dev/pts/";
    line_test::Fd terminal(message.starts_with(prefix) ? open(message.substr(8).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC) : -1);
    if (terminal.get() < 0) host::noteHangup();  // so the wait gives up rather than hang the test
    std::unique_ptr<pc::Line> line = opening.get();
    ASSERT_GE(terminal.get(), 0) << message;
    ASSERT_NE(line, nullptr) << error;
    line->putByte('p');
    line->drain();
    EXPECT_EQ(line_test::readBytes(terminal.get(), 1), "p");
}

}  // namespace
