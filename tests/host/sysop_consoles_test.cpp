// The two consoles as one view: the same screen on both, keys from both, one wait that wakes
// for either, and a terminal that nobody reads or that hangs up keeping nothing from the socket.
#include "host/sysop_consoles.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/console/socket_console.h"
#include "host/terminal_view.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "tests/support/attach_test_support.h"
#include "tests/support/full_terminal.h"

namespace {

using attach_test::RawClient;
using attach_test::TempDir;
using host::AttachMessage;
using host::AttachMessageType;

class SysopConsolesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TERM", "xterm-256color", 1);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 26;
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
        terminalName = name;
        std::string error;
        terminal = host::TerminalView::open(terminalName, error);
        ASSERT_NE(terminal, nullptr) << error;
        path = temp.file("4242.sock");
        socket = host::SocketConsole::open(path, error);
        ASSERT_NE(socket, nullptr) << error;
        consoles = std::make_unique<host::SysopConsoles>(terminal.get(), socket.get());
        video.setCell(0, 0, 'Q', 0x1E);
    }

    void TearDown() override
    {
        consoles.reset();
        terminal.reset();
        socket.reset();
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }

    std::string terminalOutput()
    {
        std::string bytes;
        char buffer[65536];
        for (ssize_t n = 0; (n = read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
        return bytes;
    }

    void typeOnTerminal(std::string_view keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // One pass of the machine's service.
    void service()
    {
        consoles->present(video, keyboard.scrollLock());
        consoles->readKeys(keyboard);
    }

    bool woke(int waitMs)
    {
        pollfd ready{consoles->waitHandle().fd, POLLIN, 0};
        return poll(&ready, 1, waitMs) > 0;
    }

    // The client's next frame, the consoles serviced meanwhile, within a second.
    bool clientFrame(RawClient& client, host::Frame& frame)
    {
        AttachMessage message;
        for (int i = 0; i < 100; ++i) {
            service();
            client.pump(10);
            while (client.next(message)) {
                if (message.type == AttachMessageType::Frame && host::decodeFrame(message.payload, frame)) return true;
            }
        }
        return false;
    }

    std::vector<uint16_t> keysWithin(size_t count)
    {
        for (int i = 0; i < 100 && keyCount() < count; ++i) {
            woke(10);
            service();
        }
        std::vector<uint16_t> keys;
        while (!keyboard.empty()) keys.push_back(keyboard.pop());
        return keys;
    }

    size_t keyCount() const
    {
        pc::Keyboard copy = keyboard;
        size_t n = 0;
        for (; !copy.empty(); ++n) copy.pop();
        return n;
    }

    TempDir temp;
    std::string path;
    std::string terminalName;
    int master = -1;
    int slave = -1;
    std::unique_ptr<host::TerminalView> terminal;
    std::unique_ptr<host::SocketConsole> socket;
    std::unique_ptr<host::SysopConsoles> consoles;
    pc::VideoState video;
    pc::Keyboard keyboard;
};

TEST_F(SysopConsolesTest, BothShowTheScreenAndBothTypeIntoTheKeyboard)
{
    RawClient client(path);
    host::Frame frame;
    ASSERT_TRUE(clientFrame(client, frame));
    EXPECT_EQ(frame.cells.size(), 2000u);
    EXPECT_EQ(frame.cells[0].look.glyph, U'Q');
    EXPECT_NE(terminalOutput().find('Q'), std::string::npos);

    typeOnTerminal("a");
    EXPECT_EQ(keysWithin(1), std::vector<uint16_t>{0x1E61});
    client.send(AttachMessageType::Key, host::encodeKey(0x3062));
    EXPECT_EQ(keysWithin(1), std::vector<uint16_t>{0x3062});
    client.send(AttachMessageType::ScrollLock);
    keysWithin(0);
    for (int i = 0; i < 20 && !keyboard.scrollLock(); ++i) {
        woke(10);
        service();
    }
    EXPECT_TRUE(keyboard.scrollLock());
}

TEST_F(SysopConsolesTest, TheToneRingsOnBoth)
{
    RawClient client(path);
    host::Frame frame;
    ASSERT_TRUE(clientFrame(client, frame));
    terminalOutput();
    consoles->tone(1000);
    consoles->tone(0);
    EXPECT_EQ(terminalOutput(), "\a");
    int bells = 0;
    AttachMessage message;
    for (int i = 0; i < 20 && bells == 0; ++i) {
        client.pump(10);
        while (client.next(message)) bells += message.type == AttachMessageType::Bell;
    }
    EXPECT_EQ(bells, 1);
}

// The machine sleeps on the one handle and looks at the consoles only when it woke.
TEST_F(SysopConsolesTest, TheOneWaitWakesForEitherConsole)
{
    service();
    terminalOutput();
    EXPECT_FALSE(woke(0));
    RawClient client(path);
    EXPECT_TRUE(woke(1000)) << "an attach";
    host::Frame frame;
    ASSERT_TRUE(clientFrame(client, frame));
    EXPECT_FALSE(woke(0));
    typeOnTerminal("x");
    EXPECT_TRUE(woke(1000)) << "a key on the terminal";
    EXPECT_EQ(keysWithin(1).size(), 1u);
    EXPECT_FALSE(woke(0));
    client.send(AttachMessageType::Key, host::encodeKey(0x1E61));
    EXPECT_TRUE(woke(1000)) << "a key from the client";
    EXPECT_EQ(keysWithin(1).size(), 1u);
    EXPECT_FALSE(woke(0));
}

// A BBS's pty behind the door that nobody reads: the sysop's attach sees every change and
// answers, however full that terminal is.
TEST_F(SysopConsolesTest, ATerminalNobodyReadsKeepsNothingFromTheSocket)
{
    ASSERT_TRUE(test_support::fillTerminal(terminalName));

    alarm(10);  // a console that waits for the terminal never comes back: end the test
    RawClient client(path);
    host::Frame frame;
    ASSERT_TRUE(clientFrame(client, frame));
    for (uint8_t glyph : {'1', '2', '3'}) {
        video.setCell(5, 5, glyph, 0x07);
        ASSERT_TRUE(clientFrame(client, frame));
        ASSERT_EQ(frame.cells.size(), 1u);
        EXPECT_EQ(frame.cells[0].look.glyph, static_cast<char32_t>(glyph));
    }
    client.send(AttachMessageType::Key, host::encodeKey(0x1E61));
    EXPECT_EQ(keysWithin(1), std::vector<uint16_t>{0x1E61});
    alarm(0);
}

// The sysop's window closes: the terminal is let go, the socket stays, and the machine's wait
// is the socket's alone.
TEST_F(SysopConsolesTest, ATerminalThatHangsUpLeavesTheSocket)
{
    close(master);
    master = -1;
    service();
    service();
    ASSERT_TRUE(terminal->hungUp());
    EXPECT_EQ(consoles->waitHandle().fd, socket->waitHandle().fd);
    RawClient client(path);
    EXPECT_TRUE(woke(1000));
    host::Frame frame;
    ASSERT_TRUE(clientFrame(client, frame));
    EXPECT_EQ(frame.cells.size(), 2000u);
    client.send(AttachMessageType::Key, host::encodeKey(0x1E61));
    EXPECT_EQ(keysWithin(1), std::vector<uint16_t>{0x1E61});
}

}  // namespace

namespace {

// Somebody watches while the sysop's terminal is there, and after it has hung up while a
// client is attached to the socket.
TEST_F(SysopConsolesTest, AreWatchedWhileTheTerminalIsThereOrAClientIsAttached)
{
    EXPECT_TRUE(consoles->watched());
    close(master);
    master = -1;
    service();
    service();
    ASSERT_TRUE(terminal->hungUp());
    EXPECT_FALSE(consoles->watched());
    {
        RawClient client(path);
        ASSERT_TRUE(woke(1000));
        service();
        EXPECT_TRUE(consoles->watched());
    }
    for (int i = 0; i < 5 && consoles->watched(); ++i) {
        woke(100);
        service();
    }
    EXPECT_FALSE(consoles->watched()) << "the client has left";
}

}  // namespace
