// The sysop's terminal under ncursesw: draws the renderer's frames (80 x 25 cells at the top
// left and the view's own row 26), shows a notice while the terminal is too small, and
// delivers what the terminal sends, a resize among it. Puts the terminal back exactly as it
// found it.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "common/view/keys.h"
#include "common/view/screen_renderer.h"

struct screen;

namespace host {

enum class ColourDepth : uint8_t { Sixteen, Eight, None };

class CursesScreen {
public:
    static constexpr int NEEDED_COLUMNS = 80;
    static constexpr int NEEDED_ROWS = 26;

    // Starts curses on an open terminal (the descriptor stays the caller's); nullptr and the
    // reason when it cannot.
    static std::unique_ptr<CursesScreen> open(int fd, std::string& error);
    ~CursesScreen();
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

    bool fits() const;
    void draw(const Frame& frame);
    void showTooSmall();
    // Forgets what the terminal shows (after a resize or a child's use of it).
    void clearAll();
    // The next thing the terminal delivered, without waiting; a resize comes as KEY_RESIZE.
    bool nextInput(TerminalInput& input);
    // What to sleep on: readable when the terminal sends, is resized or hangs up.
    int waitFd() const { return waitFd_; }
    // The terminal has gone (its pty closed, its session dropped): nothing more will come.
    bool hungUp() const { return hungUp_; }
    void bell();
    // What curses wrote goes to the terminal as far as it takes it: a terminal whose
    // descriptor does not block and that nobody reads keeps the rest here, and its wait
    // descriptor also wakes once it takes more. The sender draws nothing more meanwhile.
    bool backedUp() const { return !unsent_.empty(); }
    // Writes what the terminal takes of the rest; true when nothing is left.
    bool flush();
    // Hands the terminal to a child and takes it back.
    void suspend();
    void resume();
    // Ends curses and puts the terminal mode back; safe to call more than once.
    void end();

private:
    CursesScreen() = default;
    void initialiseColours();
    int styleOf(const CellLook& look, short& pair) const;
    void takeNewSize();
    bool readCurses(TerminalInput& input);
    // Curses' output descriptor becomes a memory file, read back after each call that writes.
    bool spoolCursesOutput(int cursesFd);
    void sendWritten();
    void watchWritable(bool writable);
    // Waits a little for a terminal that still takes what it is sent.
    void drainBriefly();

    int fd_ = -1;
    int resizeFd_ = -1;
    int waitFd_ = -1;  // an epoll set of the terminal and the resize pipe
    int spoolFd_ = -1;  // curses' output descriptor, a memory file
    std::string unsent_;  // written by curses, not yet taken by the terminal
    bool watchingWritable_ = false;
    std::chrono::steady_clock::time_point backedUpSince_;
    termios found_{};
    termios programMode_{};  // the mode curses set: raw, no echo
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    screen* screen_ = nullptr;
    ColourDepth depth_ = ColourDepth::None;
    bool cursorVisible_ = true;
    bool inputMayWait_ = true;  // curses may hold input already read from the terminal
    bool hungUp_ = false;
    bool ended_ = false;
};

}  // namespace host
