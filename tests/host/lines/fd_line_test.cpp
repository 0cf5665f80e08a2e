// A line on real descriptors: socket pairs, loopback TCP and a pty standing in for the BBS's.
#include "host/lines/fd_line.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/hangup.h"
#include "host/host_clock.h"
#include "host/lines/charset_probe.h"
#include "host/lines/telnet.h"
#include "common/tty_mode.h"
#include "tests/host/lines/line_test_support.h"

namespace {

using line_test::Fd;

host::LineEnds owned(const Fd& fd)
{
    return {.inFd = fd.get(), .outFd = fd.get()};
}

std::string takeAll(host::FdLine& line)
{
    std::string got;
    uint8_t byte = 0;
    while (line.takeByte(byte)) got.push_back(static_cast<char>(byte));
    return got;
}

// A pty passes bytes on a moment later: services until count bytes have come.
std::string takeWhenArrived(host::FdLine& line, size_t count)
{
    std::string got;
    for (int attempt = 0; attempt < 200 && got.size() < count; ++attempt) {
        line.service();
        got += takeAll(line);
        if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
}

// The machine's idle: sleeps on the line's handle, then services it.
void waitAndService(host::FdLine& line)
{
    pc::WaitHandle handle = line.waitHandle();
    pollfd request{handle.fd, host::pollEventsOf(handle), 0};
    poll(&request, 1, 100);
    line.service();
}

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
}

TEST(FdLine, OutputArrivesWholeAndInOrderThroughAFullBuffer)
{
    line_test::Pair pair = line_test::socketPair();
    const std::string sent = pattern(1 << 20);
    std::string received;
    std::thread reader([&] { received = line_test::readBytes(pair.peer.get(), sent.size()); });
    {
        host::FdLine line(owned(pair.line), {});
        for (size_t i = 0; i < sent.size(); ++i) {
            // As the UART's sender does: a full line holds it until the reader has read.
            while (!line.clearToSend()) waitAndService(line);
            line.putByte(static_cast<uint8_t>(sent[i]));
            if (i % 1000 == 0) line.service();
        }
        line.drain();
        EXPECT_TRUE(line.carrier());
    }
    reader.join();
    EXPECT_TRUE(received == sent) << "received " << received.size() << " bytes";
}

TEST(FdLine, OutputWaitsInTheBufferUntilService)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {});
    line.putByte('a');
    line.putByte('b');
    EXPECT_TRUE(line.waitHandle().wantWrite);
    EXPECT_EQ(line.waitHandle().fd, pair.line.get());
    line.service();
    EXPECT_FALSE(line.waitHandle().wantWrite);
    EXPECT_EQ(line_test::readBytes(pair.peer.get(), 2), "ab");
}

TEST(FdLine, InputIsReadAtService)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {});
    line_test::writeAll(pair.peer.get(), "keys\xFF");
    EXPECT_FALSE(line.hasByte());
    line.service();
    EXPECT_EQ(takeAll(line), "keys\xFF");
    EXPECT_FALSE(line.hasByte());
}

TEST(FdLine, PeerCloseDropsCarrierAfterItsLastBytes)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {});
    line_test::writeAll(pair.peer.get(), "bye");
    pair.peer.reset();
    line.service();
    EXPECT_EQ(takeAll(line), "bye");
    EXPECT_FALSE(line.carrier());
    EXPECT_EQ(line.waitHandle().fd, -1);
}

TEST(FdLine, WritingToAClosedPeerDropsCarrierWithoutSigpipe)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {});
    pair.peer.reset();
    for (int i = 0; i < 3; ++i) line.putByte('x');
    line.drain();  // EPIPE, not a signal
    EXPECT_FALSE(line.carrier());
}

TEST(FdLine, SighupDropsCarrierOfLinesOpenWhenItCame)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine before(owned(pair.line), {});
    host::noteHangup();
    line_test::Pair other = line_test::socketPair();
    host::FdLine after(owned(other.line), {});
    before.service();
    after.service();
    EXPECT_FALSE(before.carrier());
    EXPECT_TRUE(after.carrier());
}

TEST(FdLine, TelnetLineOpensNegotiationAndEscapesFFh)
{
    using namespace host::telnet;
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.telnet = true});
    std::string opening = line_test::readBytes(pair.peer.get(), 15);
    EXPECT_EQ(opening, std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15));

    line_test::writeAll(pair.peer.get(), std::string("\xFF\xFD\x18" "a\xFF\xFF", 6));  // DO TTYPE
    line.putByte(0xFF);
    line.service();
    EXPECT_EQ(takeAll(line), "a\xFF");
    EXPECT_EQ(line_test::readBytes(pair.peer.get(), 5), "\xFF\xFF\xFF\xFC\x18");  // FFh doubled, WONT TTYPE
}

TEST(FdLine, Utf8LineTranslatesBothWays)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.utf8 = true});
    line.putByte(0xC9);
    line.putByte(0x1B);
    line.service();
    EXPECT_EQ(line_test::readBytes(pair.peer.get(), 4), "\u2554\x1B");
    line_test::writeAll(pair.peer.get(), "\u2591\u20AC");
    line.service();
    EXPECT_EQ(takeAll(line), "\xB0?");
}

struct KeysCase {
    const char* name;
    host::LineOptions options;
    std::string wire;
    std::string keys;
};

// Each case's bytes sent on a line of its options, and the keys the door gets for them.
void expectKeys(const std::vector<KeysCase>& cases)
{
    for (const KeysCase& c : cases) {
        line_test::Pair pair = line_test::socketPair();
        host::FdLine line(owned(pair.line), c.options);
        line_test::writeAll(pair.peer.get(), c.wire);
        line.service();
        EXPECT_EQ(takeAll(line), c.keys) << c.name;
    }
}

TEST(FdLine, TheCallersDelIsBackspaceAndATelnetEnterIsOneCr)
{
    const std::string binary = "\xFF\xFB";
    const std::vector<KeysCase> cases{
        {"raw", {}, "ab\x7f" "c", "ab\x08" "c"},
        {"telnet", {.telnet = true}, "ab\x7f" "c", "ab\x08" "c"},
        {"utf8", {.utf8 = true}, "\u00e9\x7f", "\x82\x08"},
        {"del kept", {.keepDel = true}, "ab\x7f", "ab\x7f"},
        {"a telnet Enter in BINARY", {.telnet = true}, binary + std::string(1, '\0') + "a\r\nb\r" + std::string(1, '\0'),
         "a\rb\r"},
        {"a raw line's CR LF", {}, "a\r\n", "a\r\n"},
    };
    expectKeys(cases);
}

// The filter takes the caller's data after telnet, before UTF-8: the same on every line.
TEST(FdLine, TheTerminalsKeySequencesReachTheDoorAsNothing)
{
    const std::string nop = "\xFF\xF1";
    const std::vector<KeysCase> cases{
        {"raw", {}, "Can you\x1b[D\x1b[DX\x1bOP reset", "Can youX reset"},
        {"telnet", {.telnet = true}, "a\x1b" + nop + "[1;5C\x1b[[A\x1b[3~b", "ab"},
        {"utf8", {.utf8 = true}, "\u00e9\x1b[D\x1bOA\x7f\u00e8", "\x82\x08\x8a"},
        {"telnet utf8", {.telnet = true, .utf8 = true}, "\x1b[H\u00e9\x1b[M", "\x82"},
        {"an Esc and a letter", {.telnet = true}, "\x1bx\x1b\x1b[A", "\x1bx\x1b"},
        {"keys kept", {.keepKeys = true}, "a\x1b[Db\x1bOP", "a\x1b[Db\x1bOP"},
        {"keys kept on utf8 telnet", {.telnet = true, .utf8 = true, .keepKeys = true}, "\x1b[D\u00e9", "\x1b[D\x82"},
    };
    expectKeys(cases);
}

TEST(FdLine, TheStartOfAKeySequenceWaitsForItsRestOnlyUntilTheCallersPause)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.telnet = true});
    line_test::writeAll(pair.peer.get(), "a\x1b[");
    line.service();
    EXPECT_EQ(takeAll(line), "a");
    // The machine's sleep must end at the pause even if nothing more comes.
    EXPECT_GT(line.waitHandle().dueUs, 0u);
    EXPECT_LE(line.waitHandle().dueUs, host::FdLine::KEY_PAUSE_MS * 1000);
    line_test::writeAll(pair.peer.get(), "D");
    line.service();
    EXPECT_EQ(takeAll(line), "");
    EXPECT_EQ(line.waitHandle().dueUs, 0u);

    line_test::writeAll(pair.peer.get(), "\x1b");  // the Esc key
    line.service();
    EXPECT_FALSE(line.hasByte());
    for (int wait = 0; wait < 100 && !line.hasByte(); ++wait) waitAndService(line);
    EXPECT_EQ(takeAll(line), "\x1b");
    EXPECT_EQ(line.waitHandle().dueUs, 0u);

    // What is held when a program's bytes start to be relayed, or the caller hangs up, is
    // still the caller's.
    line_test::writeAll(pair.peer.get(), "\x1bO");
    line.service();
    line.setRelaying(true);
    EXPECT_EQ(takeAll(line), "\x1bO");
    line_test::writeAll(pair.peer.get(), "\x1b[A");
    line.service();
    EXPECT_EQ(takeAll(line), "\x1b[A");
    line.setRelaying(false);
    line_test::writeAll(pair.peer.get(), "bye\x1b");
    pair.peer.reset();
    line.service();
    EXPECT_EQ(takeAll(line), "bye\x1b");
    EXPECT_FALSE(line.carrier());
}

TEST(FdLine, ARelayedProgramsBytesPassUntranslatedOnAUtf8TelnetLine)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.telnet = true, .utf8 = true});
    line_test::readBytes(pair.peer.get(), 15);  // the opening
    line_test::writeAll(pair.peer.get(), std::string("\xFF\xFB\0", 3));  // the caller in BINARY
    line.service();
    line.setRelaying(true);
    for (char byte : std::string("\x8A\xFF\x7F\x0D")) line.putByte(static_cast<uint8_t>(byte));
    line.service();
    EXPECT_EQ(line_test::readBytes(pair.peer.get(), 5), "\x8A\xFF\xFF\x7F\x0D");
    line_test::writeAll(pair.peer.get(), "\xC3\xA8\x7F\xFF\xFF\r\n");
    line.service();
    EXPECT_EQ(takeAll(line), "\xC3\xA8\x7F\xFF\r\n");
    line.setRelaying(false);
    line.putByte(0x8A);
    line.service();
    EXPECT_EQ(line_test::readBytes(pair.peer.get(), 2), "\u00e8");
}

// A caller who never reads: the kernel's buffer and then the line's fill.
TEST(FdLine, AFullOutputHoldsTheSenderStopsTheReadingAndStallsIntoCarrierLoss)
{
    using namespace host::telnet;
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.telnet = true, .stallLimitS = 1});
    while (line.clearToSend()) line.putByte('x');
    EXPECT_TRUE(line.carrier());
    // A negotiation flood meanwhile is neither read nor answered.
    std::string flood;
    for (int i = 0; i < 1000; ++i) flood += std::string{char(IAC), char(DO), char(99), 'k'};
    line_test::writeAll(pair.peer.get(), flood);
    line.service();
    EXPECT_FALSE(line.hasByte());
    EXPECT_FALSE(line.waitHandle().wantRead);
    EXPECT_TRUE(line.waitHandle().wantWrite);
    while (line.carrier()) waitAndService(line);
    EXPECT_EQ(line.waitHandle().fd, -1);
}

// Nothing wakes a wait on a caller who stopped reading: the stall's end is a service due.
TEST(FdLine, AStalledWriteHasItsLimitDue)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.stallLimitS = 5});
    EXPECT_EQ(line.waitHandle().dueUs, 0u) << "nothing is due while nothing is held";
    while (line.clearToSend()) line.putByte('x');
    line.service();
    const uint64_t dueUs = line.waitHandle().dueUs;
    EXPECT_GT(dueUs, 4'000'000u);
    EXPECT_LE(dueUs, 5'000'000u);
}

// The end's drain does not hold the door for the whole stall limit.
TEST(FdLine, TheEndsDrainLetsGoOfACallerWhoTakesNothing)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.stallLimitS = 3600});
    while (line.clearToSend()) line.putByte('x');
    line.drain();
    EXPECT_FALSE(line.carrier());
    EXPECT_TRUE(line.clearToSend());  // what was left is dropped
}

TEST(FdLine, ACallerWhoReadsAgainReleasesTheSender)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {});
    while (line.clearToSend()) line.putByte('x');
    line_test::writeAll(pair.peer.get(), "k");
    char buffer[65536];
    while (!line.clearToSend()) {
        ASSERT_GT(read(pair.peer.get(), buffer, sizeof buffer), 0);
        line.service();
    }
    line.service();
    EXPECT_EQ(takeAll(line), "k");
    EXPECT_TRUE(line.carrier());
}

// The caller's terminal as a test thread: answers the cursor position request as a UTF-8 or a
// CP437 terminal would, after keys typed before the answer.
struct CharsetCase {
    const char* name;
    std::string answer;  // empty: a terminal that does not answer
    bool utf8;
};

TEST(FdLine, AutoFindsOutTheCallersTerminalAndKeepsItsKeys)
{
    const std::vector<CharsetCase> cases{
        {"utf8", "\x1b[7;2R", true},
        {"cp437", "\x1b[7;3R", false},
        {"silent", "", false},
    };
    for (const CharsetCase& c : cases) {
        line_test::Pair pair = line_test::socketPair();
        std::string probe;
        std::thread terminal([&] {
            probe = line_test::readBytes(pair.peer.get(), host::CHARSET_PROBE.size());
            line_test::writeAll(pair.peer.get(), "hi\x7f" + c.answer);
        });
        host::FdLine line(owned(pair.line), {.autoCharset = true});
        terminal.join();
        EXPECT_EQ(probe, host::CHARSET_PROBE) << c.name;
        EXPECT_EQ(line.utf8(), c.utf8) << c.name;
        EXPECT_EQ(line_test::readBytes(pair.peer.get(), host::CHARSET_PROBE_ERASE.size()), host::CHARSET_PROBE_ERASE)
            << c.name;
        line.service();
        EXPECT_EQ(takeAll(line), "hi\x08") << c.name;
    }
}

// A terminal that answers the probe after its time: the answer is no key of the caller's.
TEST(FdLine, ALateAnswerToAutosQuestionReachesTheDoorAsNothing)
{
    line_test::Pair pair = line_test::socketPair();
    host::FdLine line(owned(pair.line), {.telnet = true, .autoCharset = true});
    EXPECT_FALSE(line.utf8());
    line_test::writeAll(pair.peer.get(), "Can\x1b[24;3R you");
    line.service();
    EXPECT_EQ(takeAll(line), "Can you");
}

TEST(FdLine, AutoOnTelnetAsksTheTerminalTypeAfterTheOpening)
{
    line_test::Pair pair = line_test::socketPair();
    std::thread terminal([&] { line_test::writeAll(pair.peer.get(), "\x1b[1;2R"); });
    host::FdLine line(owned(pair.line), {.telnet = true, .autoCharset = true});
    terminal.join();
    std::string wire = line_test::readBytes(pair.peer.get(), 15 + 3 + host::CHARSET_PROBE.size());
    EXPECT_EQ(wire.substr(15), "\xFF\xFD\x18" + std::string(host::CHARSET_PROBE));
    EXPECT_TRUE(line.utf8());
}

TEST(FdLine, TcpSocketsGetNoDelayKeepAliveAndABoundedSendBuffer)
{
    line_test::Pair pair = line_test::tcpPair();
    host::FdLine line(owned(pair.line), {});
    int noDelay = 0;
    int keepAlive = 0;
    int sendBuffer = 0;
    socklen_t length = sizeof noDelay;
    getsockopt(pair.line.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    getsockopt(pair.line.get(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length);
    getsockopt(pair.line.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length);
    EXPECT_EQ(noDelay, 1);
    EXPECT_EQ(keepAlive, 1);
    EXPECT_LE(sendBuffer, 2 * 64 * 1024);  // the kernel doubles what it is given
}

// A pty's slave plays the BBS's terminal, left cooked.
struct BorrowedTerminal : ::testing::Test {
    void SetUp() override
    {
        master = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        grantpt(master.get());
        unlockpt(master.get());
        slave = Fd(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        tcgetattr(slave.get(), &cooked);
        ASSERT_TRUE(cooked.c_lflag & ICANON);
    }
    tcflag_t localFlags() const
    {
        termios now{};
        tcgetattr(slave.get(), &now);
        return now.c_lflag;
    }
    int fileFlags() const { return fcntl(slave.get(), F_GETFL); }
    host::LineEnds borrowed() const { return {.inFd = slave.get(), .outFd = slave.get(), .borrowed = true}; }

    Fd master;
    Fd slave;
    termios cooked{};
};

TEST_F(BorrowedTerminal, IsRawForTheRunAndRestoredAtTheEnd)
{
    {
        host::FdLine line(borrowed(), {});
        EXPECT_EQ(localFlags() & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        termios raw{};
        tcgetattr(slave.get(), &raw);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_TRUE(fileFlags() & O_NONBLOCK);
        line.drain();
        EXPECT_EQ(localFlags(), cooked.c_lflag);
        EXPECT_FALSE(fileFlags() & O_NONBLOCK);
    }
    EXPECT_EQ(localFlags(), cooked.c_lflag);
}

TEST_F(BorrowedTerminal, SignalPathRestoresWhileTheLineIsOpen)
{
    host::FdLine line(borrowed(), {});
    ASSERT_NE(localFlags(), cooked.c_lflag);
    host::restoreLineTerminals();
    EXPECT_EQ(localFlags(), cooked.c_lflag);
    EXPECT_FALSE(fileFlags() & O_NONBLOCK);
}

TEST_F(BorrowedTerminal, BytesPassUntranslated)
{
    host::FdLine line(borrowed(), {});
    line_test::writeAll(master.get(), "a\r\x03");  // no ICRNL, no SIGINT
    line.putByte('\n');                            // no ONLCR
    EXPECT_EQ(takeWhenArrived(line, 3), "a\r\x03");
    EXPECT_EQ(line_test::readBytes(master.get(), 2, 200), "\n");
}

}  // namespace
