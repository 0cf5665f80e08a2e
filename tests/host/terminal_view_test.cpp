// The terminal view on a pty: what it writes for the cells, the keys it takes, the bell, the
// notice on a small terminal, a resize, a hang-up, and the terminal mode it puts back.
#include "host/terminal_view.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/video.h"
#include "tests/support/full_terminal.h"

namespace {

class TerminalViewTest : public ::testing::Test {
protected:
    void SetUp() override { openTerminal(80, 26); }

    void openTerminal(unsigned short columns, unsigned short rows, const char* term = "xterm-256color")
    {
        setenv("TERM", term, 1);
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        std::string error;
        view = host::TerminalView::open(name, error);
        ASSERT_NE(view, nullptr) << error;
    }

    void TearDown() override
    {
        view.reset();
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }

    std::string output()
    {
        std::string bytes;
        char buffer[65536];
        for (;;) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

    void type(std::string_view keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Takes keys until `count` are in the buffer or a second has passed.
    void readKeysUntil(pc::Keyboard& keyboard, size_t count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::vector<uint16_t> taken;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{view->waitHandle().fd, POLLIN, 0};
            poll(&fd, 1, 10);
            view->readKeys(keyboard);
            if (keyCount(keyboard) >= count) return;
        }
    }

    static size_t keyCount(const pc::Keyboard& keyboard)
    {
        pc::Keyboard copy = keyboard;
        size_t n = 0;
        while (!copy.empty()) {
            copy.pop();
            ++n;
        }
        return n;
    }

    int master = -1;
    int slave = -1;
    termios found{};
    std::unique_ptr<host::TerminalView> view;
};

bool sameMode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST_F(TerminalViewTest, DrawsGlyphsAndColoursNeverTheScreensControls)
{
    pc::VideoState video;
    const uint8_t row[] = {0xB0, 0xB1, 0xB2, 0xDB, 0x07, 0x1B, 0x9B, 0x0D, 0x0A, 0x00, 0x7F, 0x01};
    for (size_t i = 0; i < sizeof row; ++i) video.setCell(static_cast<int>(i), 0, row[i], 0x07);
    video.setCell(0, 1, 'Y', 0x1E);  // yellow on blue
    video.setCell(1, 1, 'B', 0x8C);  // blinking light red
    output();
    view->present(video, false);
    std::string drawn = output();

    EXPECT_NE(drawn.find("░▒▓█•←¢♪◙ ⌂☺"), std::string::npos);
    EXPECT_EQ(drawn.find('\a'), std::string::npos);
    EXPECT_NE(drawn.find("\x1b[93m"), std::string::npos);  // PC yellow 14 = ANSI bright yellow 11
    EXPECT_NE(drawn.find("\x1b[44m"), std::string::npos);  // blue background = ANSI 4
    EXPECT_TRUE(drawn.find("\x1b[5m") != std::string::npos || drawn.find("\x1b[0;5m") != std::string::npos);
    EXPECT_NE(drawn.find("Scroll Lock: off"), std::string::npos);

    view->present(video, false);
    EXPECT_EQ(output(), "");  // nothing changed, nothing written
    video.setCell(40, 10, 'Z', 0x07);
    view->present(video, false);
    std::string changed = output();
    EXPECT_NE(changed.find('Z'), std::string::npos);
    EXPECT_LT(changed.size(), 64u);
}

TEST_F(TerminalViewTest, EightColourTerminalShowsBrightAsBold)
{
    view.reset();
    close(slave);
    close(master);
    openTerminal(80, 26, "xterm");
    pc::VideoState video;
    video.setCell(0, 0, 'Y', 0x1E);  // yellow (bright brown) on blue
    video.setCell(1, 0, 'k', 0x70);  // black on grey
    output();
    view->present(video, false);
    std::string drawn = output();
    EXPECT_NE(drawn.find("\x1b[0;1m\x1b[33m\x1b[44mY"), std::string::npos);
    EXPECT_NE(drawn.find("\x1b[30m\x1b[47mk"), std::string::npos);
}

TEST_F(TerminalViewTest, KeysBecomePcKeyCodes)
{
    pc::Keyboard keyboard;
    type("\x1bOP");   // F1
    type("\x1bx");    // Alt-X
    type("a\x7f\r");  // a, Backspace, Enter
    type("\x1bOA");   // Up
    type("\x0c");     // Ctrl-L: Scroll Lock
    type("\x1b");     // Esc alone
    readKeysUntil(keyboard, 7);
    std::vector<uint16_t> keys;
    while (!keyboard.empty()) keys.push_back(keyboard.pop());
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3B00, 0x2D00, 0x1E61, 0x0E08, 0x1C0D, 0x4800, 0x011B}));
    EXPECT_TRUE(keyboard.scrollLock());
}

// The sysop's shell goes to a terminal somebody is at: one a key came from, that takes what
// the view draws. A BBS's own pty behind the door is never typed on.
TEST_F(TerminalViewTest, SomebodyIsAtTheTerminalOnceAKeyCameFromIt)
{
    pc::Keyboard keyboard;
    view->present(pc::VideoState{}, false);
    view->readKeys(keyboard);
    EXPECT_FALSE(view->sysopAtIt());
    type("\x0c");  // Ctrl-L counts: a hand on the keyboard
    readKeysUntil(keyboard, 0);
    for (int i = 0; i < 100 && !keyboard.scrollLock(); ++i) {
        pollfd fd{view->waitHandle().fd, POLLIN, 0};
        poll(&fd, 1, 10);
        view->readKeys(keyboard);
    }
    EXPECT_TRUE(view->sysopAtIt());
}

TEST_F(TerminalViewTest, KeysWaitWhileTheBufferIsFull)
{
    pc::Keyboard keyboard;
    const size_t room = pc::Keyboard::CAPACITY + pc::Keyboard::HELD;
    type(std::string(room + 5, 'k'));
    readKeysUntil(keyboard, room);
    view->readKeys(keyboard);
    EXPECT_EQ(keyCount(keyboard), room);
    // The terminal stays readable: the machine asks for the held keys at every service
    // instead of sleeping on it, which would wake it at once, again and again.
    EXPECT_LT(view->waitHandle().fd, 0);
    while (!keyboard.empty()) keyboard.pop();
    readKeysUntil(keyboard, 5);
    EXPECT_EQ(keyCount(keyboard), 5u);
    EXPECT_GE(view->waitHandle().fd, 0);
}

TEST_F(TerminalViewTest, ToneRingsOnceWhenItStartsAfterSilence)
{
    view->present(pc::VideoState{}, false);
    output();
    view->tone(1000);
    view->tone(900);
    view->tone(800);
    EXPECT_EQ(output(), "\a");
    view->tone(0);
    view->tone(500);
    EXPECT_EQ(output(), "\a");
}

TEST_F(TerminalViewTest, PutsTheTerminalModeBack)
{
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(sameMode(during, found));  // curses made it raw
    view->restore();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameMode(after, found));
    view->restore();  // a second time changes nothing
    pc::VideoState video;
    output();
    view->present(video, false);
    EXPECT_EQ(output(), "");
}

TEST_F(TerminalViewTest, SmallTerminalShowsANotice)
{
    view.reset();
    close(slave);
    close(master);
    openTerminal(60, 20);
    pc::VideoState video;
    video.setCell(0, 0, 0x01, 0x07);
    view->present(video, false);
    std::string drawn = output();
    EXPECT_NE(drawn.find("needs 80 x 26; this terminal is 60 x 20."), std::string::npos);
    EXPECT_EQ(drawn.find("☺"), std::string::npos);
}

// The sysop cannot see the screen: what he types would reach the door blind.
TEST_F(TerminalViewTest, ATooSmallTerminalPassesNoKeysUntilItHasGrown)
{
    view.reset();
    close(slave);
    close(master);
    openTerminal(80, 24);
    view->present(pc::VideoState{}, false);
    pc::Keyboard keyboard;
    type("ab\x0c\x1bOP");  // letters, Ctrl-L, F1
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int unread = 1;
    while (unread > 0 && std::chrono::steady_clock::now() < deadline) {
        view->readKeys(keyboard);
        ioctl(slave, FIONREAD, &unread);
    }
    view->readKeys(keyboard);
    EXPECT_EQ(unread, 0);
    EXPECT_TRUE(keyboard.empty());
    EXPECT_FALSE(keyboard.scrollLock());

    winsize size{};
    size.ws_col = 80;
    size.ws_row = 26;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    raise(SIGWINCH);
    type("c");
    readKeysUntil(keyboard, 1);
    ASSERT_EQ(keyCount(keyboard), 1u);
    EXPECT_EQ(keyboard.pop(), 0x2E63);
}

TEST_F(TerminalViewTest, AResizeWakesTheViewWhichRedrawsWithoutAKey)
{
    pc::VideoState video;
    video.setCell(0, 0, 0x01, 0x07);
    view->present(video, false);
    output();
    struct Step {
        unsigned short rows;
        const char* shown;
    };
    for (const Step& step : {Step{24, "this terminal is 80 x 24."}, Step{26, "☺"}}) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = step.rows;
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
        raise(SIGWINCH);  // the kernel's word to the terminal's group, which this test is not in
        pollfd wake{view->waitHandle().fd, POLLIN, 0};
        EXPECT_EQ(poll(&wake, 1, 1000), 1) << "woken without a key, for " << step.rows << " rows";
        pc::Keyboard keyboard;
        view->readKeys(keyboard);
        EXPECT_TRUE(keyboard.empty());
        view->present(video, false);
        EXPECT_NE(output().find(step.shown), std::string::npos) << step.rows << " rows";
    }
}

TEST_F(TerminalViewTest, ATerminalThatHangsUpIsLetGo)
{
    close(master);
    master = -1;
    pc::Keyboard keyboard;
    view->readKeys(keyboard);
    view->readKeys(keyboard);
    EXPECT_TRUE(view->hungUp());
    EXPECT_LT(view->waitHandle().fd, 0) << "nothing left to wake the machine";
    struct stat shellGets{};
    struct stat null{};
    ASSERT_EQ(fstat(view->terminalFd(), &shellGets), 0);
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_EQ(shellGets.st_rdev, null.st_rdev);
    view->present(pc::VideoState{}, false);
    view->restore();
}

// A BBS's pty that nobody reads: the view opens, draws and takes keys without waiting for
// it, and once the terminal is read again it is woken and draws what changed meanwhile.
TEST_F(TerminalViewTest, ATerminalNobodyReadsHoldsNothingUp)
{
    view.reset();
    close(slave);
    close(master);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 26;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(test_support::fillTerminal(name));

    alarm(10);  // a view that waits for the terminal never comes back: end the test
    std::string error;
    view = host::TerminalView::open(name, error);
    ASSERT_NE(view, nullptr) << error;
    pc::VideoState video;
    video.setCell(0, 0, 'A', 0x07);
    pc::Keyboard keyboard;
    type("k");
    for (int pass = 0; pass < 100; ++pass) {
        view->present(video, false);
        view->tone(pass % 2 == 0 ? 1000 : 0);
        view->readKeys(keyboard);
    }
    alarm(0);
    EXPECT_FALSE(keyboard.empty()) << "keys come while the screen waits";
    EXPECT_FALSE(view->sysopAtIt()) << "typed on, but nobody reads it";
    video.setCell(1, 0, 'Z', 0x07);
    view->present(video, false);

    // As the machine does: the view is looked at when its handle woke, then presented.
    std::string shown;
    const int waitFd = view->waitHandle().fd;
    auto serviceWhenWoken = [&] {
        pollfd woken{waitFd, POLLIN, 0};
        const bool ready = poll(&woken, 1, 10) > 0;
        if (ready) view->readKeys(keyboard);
        view->present(video, false);
        shown += output();  // read as a sysop's terminal is
        return ready;
    };
    for (int i = 0; i < 100 && shown.find("AZ") == std::string::npos; ++i) serviceWhenWoken();
    EXPECT_NE(shown.find("AZ"), std::string::npos) << "once read, the terminal shows what changed meanwhile";
    for (int i = 0; i < 100 && serviceWhenWoken(); ++i) {
    }
    EXPECT_EQ(shown.find('\a'), std::string::npos) << "no bell rang into the full terminal";
    pollfd quiet{waitFd, POLLIN, 0};
    EXPECT_EQ(poll(&quiet, 1, 0), 0) << "nothing left to send: no wake-up";
}

struct TermCase {
    const char* name;
    const char* term;  // nullptr: not set
};

class UnknownTerminalTest : public ::testing::TestWithParam<TermCase> {};

TEST_P(UnknownTerminalTest, OpeningFailsWithTheReason)
{
    const char* before = getenv("TERM");
    const std::string saved = before != nullptr ? before : "";
    if (GetParam().term != nullptr) setenv("TERM", GetParam().term, 1);
    else unsetenv("TERM");
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string error;
    EXPECT_EQ(host::TerminalView::open(name, error), nullptr);
    EXPECT_NE(error.find("the terminal type is unknown"), std::string::npos) << error;
    close(slave);
    close(master);
    if (before != nullptr) setenv("TERM", saved.c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(Term, UnknownTerminalTest,
                         ::testing::Values(TermCase{"Unset", nullptr},
                                           TermCase{"NamingNoTerminal", "no-such-terminal"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
