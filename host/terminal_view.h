// The sysop's view of the PC: its text screen drawn on a terminal, the terminal's keys in the
// PC's keyboard buffer, Ctrl-L as Scroll Lock, the speaker as the terminal bell. A terminal
// that hangs up is let go: the door goes on without a view. A terminal that nobody reads
// holds nothing up: the view skips frames until it takes what it was sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/view/curses_screen.h"
#include "common/view/keys.h"
#include "common/view/screen_renderer.h"
#include "pc/attachments.h"

namespace host {

class TerminalView final : public pc::View {
public:
    // Opens the view on a terminal device, /dev/tty or another; nullptr and the reason when
    // it cannot. The device does not become the process's controlling terminal.
    static std::unique_ptr<TerminalView> open(const std::string& devicePath, std::string& error);
    ~TerminalView() override;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    void present(const pc::VideoState& video, bool scrollLock) override;
    void readKeys(pc::Keyboard& keyboard) override;
    pc::WaitHandle waitHandle() const override;
    // Until its terminal hangs up.
    bool watched() const override { return !hungUp_; }
    void tone(uint16_t hz) override;
    void stepAside() override;
    void comeBack() override;
    void restore() override;

    // The terminal a child that uses it (the sysop's shell) gets as its stdio; /dev/null once
    // the terminal has hung up.
    int terminalFd() const { return fd_; }
    bool hungUp() const { return hungUp_; }
    // Somebody is at the terminal: a key came from it, and it takes what the view draws. A
    // BBS's own pty behind the door is never typed on, and may never be read.
    bool sysopAtIt() const { return typedOn_ && screen_ && !screen_->backedUp(); }

private:
    TerminalView() = default;
    void redrawAll();
    void letGo();
    void setBlocking(bool blocking);

    int fd_ = -1;
    std::unique_ptr<CursesScreen> screen_;
    ScreenRenderer renderer_;
    std::vector<TerminalInput> pending_;  // delivered but not yet decoded: room for ESC + letter
    uint16_t toneHz_ = 0;
    bool tooSmallShown_ = false;
    bool aside_ = false;
    bool restored_ = false;
    bool hungUp_ = false;
    bool typedOn_ = false;
};

}  // namespace host
