// ncursesw drawing: each cell as its Unicode glyph with a colour pair (16 colours, or 8 with
// bold for the bright half), never a byte of the screen passed through as a control.
#include "common/view/curses_screen.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>

#include "common/signals.h"
#include "common/view/resize_signal.h"
#include "common/view/terminal_type.h"
#include "common/wait_set.h"

namespace host {
namespace {

constexpr int ESCAPE_DELAY_MS = 20;  // long enough for a function key's bytes, too short to notice
constexpr uint8_t STATUS_ATTRIBUTE = 0x30;  // black on cyan
// At the end and before a child takes the terminal, what it still has to show gets this
// long while the terminal takes some of it; one that has taken nothing for a while gets none.
constexpr int DRAIN_STEP_MS = 100;
constexpr int DRAIN_STEPS = 10;
constexpr auto NOBODY_READS = std::chrono::seconds(1);

// Wide characters need a UTF-8 locale; a sysop's "C" locale gets C.UTF-8 for the character type.
bool useUtf8Locale()
{
    setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
    return setlocale(LC_CTYPE, "C.UTF-8") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

std::string capability(const char* name)
{
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

// One descriptor that is readable when any of the given ones is.
int waitSet(std::initializer_list<int> fds)
{
    int set = epoll_create1(EPOLL_CLOEXEC);
    for (int fd : fds) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (set >= 0 && fd >= 0) epoll_ctl(set, EPOLL_CTL_ADD, fd, &event);
    }
    return set;
}

}  // namespace

std::unique_ptr<CursesScreen> CursesScreen::open(int fd, std::string& error)
{
    if (!useUtf8Locale()) {
        error = "no UTF-8 locale for the terminal's glyphs";
        return nullptr;
    }
    std::unique_ptr<CursesScreen> self(new CursesScreen());
    self->fd_ = fd;
    if (tcgetattr(fd, &self->found_) != 0) {
        error = "not a terminal";
        return nullptr;
    }
    int outFd = dup(fd);
    int inFd = dup(fd);
    self->out_ = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
    self->in_ = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (self->out_ == nullptr || self->in_ == nullptr) {
        if (self->out_ == nullptr && outFd >= 0) close(outFd);
        if (self->in_ == nullptr && inFd >= 0) close(inFd);
        error = "cannot duplicate the terminal's descriptor";
        return nullptr;
    }
    if (!terminalTypeKnown(fd, error)) return nullptr;
    self->screen_ = newterm(nullptr, self->out_, self->in_);
    if (self->screen_ == nullptr) {
        error = "curses cannot start on this terminal";
        return nullptr;
    }
    // Curses' own SIGWINCH handler only marks the resize for the next read; ours wakes the poll.
    self->resizeFd_ = watchResizes();
    self->waitFd_ = waitSet({fd, self->resizeFd_});
    if (self->waitFd_ < 0) {
        error = std::string("cannot watch the terminal: ") + std::strerror(errno);
        return nullptr;
    }
    set_term(self->screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    tcgetattr(fd, &self->programMode_);
    // From here on curses writes into the spool, never to the terminal itself (it would spin
    // on a terminal that takes nothing): its terminal modes are set, and the rest is output.
    if (!self->spoolCursesOutput(outFd)) {
        error = std::string("cannot keep the terminal's output: ") + std::strerror(errno);
        return nullptr;
    }
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    set_escdelay(ESCAPE_DELAY_MS);
    // No look for typed-ahead keys at every refresh: a poll each time the screen changes,
    // and the machine reads the keys when the terminal wakes it anyway.
    typeahead(-1);
    self->initialiseColours();
    self->sendWritten();
    setViewTerminal(fd, self->found_,
                    capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup"));
    return self;
}

bool CursesScreen::spoolCursesOutput(int cursesFd)
{
    int spool = memfd_create("quendrix-screen", MFD_CLOEXEC);
    if (spool < 0) return false;
    const bool moved = dup3(spool, cursesFd, O_CLOEXEC) >= 0;
    close(spool);
    if (moved) spoolFd_ = cursesFd;
    return moved;
}

void CursesScreen::sendWritten()
{
    const off_t written = lseek(spoolFd_, 0, SEEK_CUR);
    if (written > 0) {
        const size_t before = unsent_.size();
        unsent_.resize(before + static_cast<size_t>(written));
        const ssize_t n = pread(spoolFd_, unsent_.data() + before, static_cast<size_t>(written), 0);
        unsent_.resize(before + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        lseek(spoolFd_, 0, SEEK_SET);
    }
    flush();
}

bool CursesScreen::flush()
{
    size_t sent = 0;
    while (sent < unsent_.size()) {
        const ssize_t n = write(fd_, unsent_.data() + sent, unsent_.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            sent = unsent_.size();  // the terminal is gone: its hang-up shows on the input side
        }
    }
    unsent_.erase(0, sent);
    watchWritable(!unsent_.empty());
    return unsent_.empty();
}

void CursesScreen::watchWritable(bool writable)
{
    if (writable == watchingWritable_ || waitFd_ < 0) return;
    if (writable) backedUpSince_ = std::chrono::steady_clock::now();
    epoll_event event{};
    event.events = writable ? EPOLLIN | EPOLLOUT : EPOLLIN;
    event.data.fd = fd_;
    epoll_ctl(waitFd_, EPOLL_CTL_MOD, fd_, &event);
    watchingWritable_ = writable;
}

void CursesScreen::drainBriefly()
{
    if (backedUp() && std::chrono::steady_clock::now() - backedUpSince_ > NOBODY_READS) return;
    for (int step = 0; step < DRAIN_STEPS && !flush(); ++step) {
        WaitSet room;
        room.add(fd_, POLLOUT);
        if (room.wait(std::chrono::milliseconds(DRAIN_STEP_MS)) != Woke::Ready) break;  // it takes nothing: nobody reads it
    }
}

CursesScreen::~CursesScreen()
{
    end();
    if (screen_ != nullptr) delscreen(screen_);
    if (out_ != nullptr) fclose(out_);
    if (in_ != nullptr) fclose(in_);
    if (waitFd_ >= 0) close(waitFd_);
}

void CursesScreen::initialiseColours()
{
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        depth_ = ColourDepth::Sixteen;
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < 16; ++foreground) {
                init_pair(static_cast<short>(1 + background * 16 + foreground),
                          ansiColour(static_cast<uint8_t>(foreground)), ansiColour(static_cast<uint8_t>(background)));
            }
        }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        // 64 combinations in 64 pairs: pair 0 is fixed, so it is made grey on black and the
        // numbering puts that combination on it.
        depth_ = ColourDepth::Eight;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < 8; ++foreground) {
                int pair = background * 8 + (7 - foreground);
                if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
            }
        }
    }
}

// The curses attributes of a look, and its colour pair.
int CursesScreen::styleOf(const CellLook& look, short& pair) const
{
    int attributes = look.blink ? A_BLINK : A_NORMAL;
    switch (depth_) {
    case ColourDepth::Sixteen:
        pair = static_cast<short>(1 + look.background * 16 + look.foreground);
        break;
    case ColourDepth::Eight: {
        EightColourStyle style = eightColourStyle(look);
        pair = static_cast<short>(style.background * 8 + (7 - style.foreground));
        if (style.bold) attributes |= A_BOLD;
        break;
    }
    case ColourDepth::None:
        pair = 0;
        if (look.foreground >= 8) attributes |= A_BOLD;
        if (look.background != 0) attributes |= A_REVERSE;
        break;
    }
    return attributes;
}

bool CursesScreen::fits() const
{
    set_term(screen_);
    return COLS >= NEEDED_COLUMNS && LINES >= NEEDED_ROWS;
}

void CursesScreen::draw(const Frame& frame)
{
    set_term(screen_);
    for (const CellChange& change : frame.cells) {
        short pair = 0;
        int attributes = styleOf(change.look, pair);
        wchar_t text[2] = {static_cast<wchar_t>(change.look.glyph), L'\0'};
        cchar_t cell{};
        setcchar(&cell, text, static_cast<attr_t>(attributes), pair, nullptr);
        mvadd_wch(change.row, change.column, &cell);
    }
    if (frame.statusChanged) {
        short pair = 0;
        int attributes = styleOf(cellLook(' ', STATUS_ATTRIBUTE), pair);
        std::string line = frame.status;
        line.resize(NEEDED_COLUMNS, ' ');
        attr_set(static_cast<attr_t>(attributes), pair, nullptr);
        mvaddnstr(NEEDED_ROWS - 1, 0, line.c_str(), NEEDED_COLUMNS);
        attr_set(A_NORMAL, 0, nullptr);
    }
    if (frame.cursorChanged) {
        if (frame.cursor.visible != cursorVisible_) {
            curs_set(frame.cursor.visible ? 1 : 0);
            cursorVisible_ = frame.cursor.visible;
        }
        move(frame.cursor.row, frame.cursor.column);
    }
    refresh();
    sendWritten();
}

void CursesScreen::showTooSmall()
{
    set_term(screen_);
    erase();
    curs_set(0);
    cursorVisible_ = false;
    mvprintw(0, 0, "QUENDRIx needs %d x %d; this terminal is %d x %d.", NEEDED_COLUMNS, NEEDED_ROWS, COLS, LINES);
    refresh();
    sendWritten();
}

void CursesScreen::clearAll()
{
    set_term(screen_);
    erase();
    clearok(curscr, TRUE);
}

bool CursesScreen::nextInput(TerminalInput& input)
{
    if (hungUp_) return false;
    // Once curses has said "nothing", it holds nothing more until the terminal sends: a
    // poll is far cheaper than its read, which also refreshes the screen.
    if (inputMayWait_ && readCurses(input)) return true;
    pollfd ready[2] = {{fd_, POLLIN, 0}, {resizeFd_, POLLIN, 0}};
    if (poll(ready, 2, 0) <= 0) return false;
    if ((ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        hungUp_ = true;
        return false;
    }
    if (ready[1].revents != 0 && takeResize()) {
        takeNewSize();
        input = TerminalInput{true, static_cast<uint32_t>(KEY_RESIZE)};
        return true;
    }
    return ready[0].revents != 0 && readCurses(input);
}

bool CursesScreen::readCurses(TerminalInput& input)
{
    set_term(screen_);
    wint_t value = 0;
    int result = wget_wch(stdscr, &value);
    sendWritten();  // a read refreshes a screen changed since the last refresh
    inputMayWait_ = result != ERR;
    if (result == ERR) return false;
    input = TerminalInput{result == KEY_CODE_YES, static_cast<uint32_t>(value)};
    return true;
}

void CursesScreen::takeNewSize()
{
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    set_term(screen_);
    resize_term(size.ws_row, size.ws_col);
}

void CursesScreen::bell()
{
    set_term(screen_);
    beep();
    sendWritten();
}

// Curses sets no terminal mode through its spool: the modes it would set are set here.
void CursesScreen::suspend()
{
    set_term(screen_);
    endwin();
    sendWritten();
    drainBriefly();
    unsent_.clear();  // what a terminal nobody reads did not take; the comeback draws all
    watchWritable(false);
    tcsetattr(fd_, TCSADRAIN, &found_);
}

void CursesScreen::resume()
{
    tcsetattr(fd_, TCSADRAIN, &programMode_);
    set_term(screen_);
    clearAll();
    refresh();
    sendWritten();
}

void CursesScreen::end()
{
    if (ended_ || screen_ == nullptr) return;
    ended_ = true;
    set_term(screen_);
    curs_set(1);
    endwin();
    sendWritten();
    drainBriefly();
    tcsetattr(fd_, TCSADRAIN, &found_);
    clearViewTerminal();
}

}  // namespace host
