// A line on real descriptors: socket pairs, loopback TCP and a pty standing in for the BBS's.
#include "host/lines/fd_line.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/hangup.h"
#include "host/lines/telnet.h"
#include "host/lines/tty_mode.h"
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

TEST(FdLine, TcpSocketsGetNoDelayAndKeepAlive)
{
    line_test::Pair pair = line_test::tcpPair();
    host::FdLine line(owned(pair.line), {});
    int noDelay = 0;
    int keepAlive = 0;
    socklen_t length = sizeof noDelay;
    getsockopt(pair.line.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    getsockopt(pair.line.get(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length);
    EXPECT_EQ(noDelay, 1);
    EXPECT_EQ(keepAlive, 1);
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
