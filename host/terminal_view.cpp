// The terminal view: the renderer's frames on the curses screen, and keys while the
// keyboard buffer has room (a key that does not fit waits in the terminal).
#include "host/terminal_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/hangup.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace host {
namespace {
constexpr size_t PENDING_INPUTS = 8;
}

std::unique_ptr<TerminalView> TerminalView::open(const std::string& devicePath, std::string& error)
{
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + devicePath + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!isatty(fd)) {
        ::close(fd);
        error = devicePath + " is not a terminal";
        return nullptr;
    }
    std::unique_ptr<TerminalView> view(new TerminalView());
    view->fd_ = fd;
    view->setBlocking(false);
    view->screen_ = CursesScreen::open(fd, error);
    if (!view->screen_) {
        error = devicePath + ": " + error;
        return nullptr;
    }
    setConsoleTerminal(fd);
    return view;
}

// A terminal that nobody reads (a BBS's pty behind a door in the background) must never hold
// the door: the view writes what it takes, and while it holds the rest the view draws nothing
// more. A child that is given the terminal gets it as it expects it, blocking.
void TerminalView::setBlocking(bool blocking)
{
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

TerminalView::~TerminalView()
{
    restore();
    screen_.reset();
    setConsoleTerminal(-1);
    if (fd_ >= 0) ::close(fd_);
}

void TerminalView::present(const pc::VideoState& video, bool scrollLock)
{
    // Until the terminal has taken the last frame: the next one carries all that changed.
    if (restored_ || aside_ || screen_->backedUp()) return;
    if (!screen_->fits()) {
        if (!tooSmallShown_) screen_->showTooSmall();
        tooSmallShown_ = true;
        return;
    }
    if (tooSmallShown_) {
        tooSmallShown_ = false;
        redrawAll();
    }
    const Frame& frame = renderer_.render(video, scrollLock);
    if (!frame.empty()) screen_->draw(frame);
}

void TerminalView::readKeys(pc::Keyboard& keyboard)
{
    if (restored_ || aside_) return;
    screen_->flush();  // the wait woke for it too: the terminal may take more now
    for (;;) {
        TerminalInput input;
        while (pending_.size() < PENDING_INPUTS && screen_->nextInput(input)) pending_.push_back(input);
        if (screen_->hungUp()) {
            letGo();
            return;
        }
        if (pending_.empty()) return;
        size_t consumed = 0;
        DecodedKey key = decodeKey(pending_, consumed);
        // The sysop cannot see the screen: what he types would reach the door blind.
        if (key.action != KeyAction::Resize && !screen_->fits()) key.action = KeyAction::None;
        typedOn_ = typedOn_ || key.action == KeyAction::Key || key.action == KeyAction::ToggleScrollLock;
        switch (key.action) {
        case KeyAction::Key:
            if (!keyboard.push(key.code)) return;  // no room: it stays pending
            break;
        case KeyAction::ToggleScrollLock: keyboard.toggleScrollLock(); break;
        case KeyAction::Resize: redrawAll(); break;
        case KeyAction::None: break;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
}

pc::WaitHandle TerminalView::waitHandle() const
{
    // Keys the keyboard buffer had no room for: the machine asks for them at every service
    // rather than sleep on a terminal that stays readable.
    if (restored_ || aside_ || !pending_.empty()) return {};
    return pc::WaitHandle{screen_->waitFd(), false};
}

void TerminalView::tone(uint16_t hz)
{
    // One bell per tone that starts after silence; a sweep of frequencies rings once.
    if (hz != 0 && toneHz_ == 0 && !restored_ && !aside_ && !screen_->backedUp()) screen_->bell();
    toneHz_ = hz;
}

void TerminalView::stepAside()
{
    if (restored_ || aside_) return;
    aside_ = true;
    screen_->suspend();
    setBlocking(true);
}

void TerminalView::comeBack()
{
    if (restored_ || !aside_) return;
    aside_ = false;
    setBlocking(false);
    screen_->resume();
    redrawAll();
}

void TerminalView::restore()
{
    if (restored_) return;
    restored_ = true;
    if (screen_) screen_->end();  // null when the view never opened
}

// A hung-up terminal would wake every poll at once: its descriptors go, and the number the
// shell would get stands for /dev/null, never for a file opened later. A SIGHUP that comes
// after (the shell's) is still the terminal's, not the caller's.
void TerminalView::letGo()
{
    hungUp_ = true;
    noteConsoleHungUp();
    restore();
    screen_.reset();
    pending_.clear();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup3(null, fd_, O_CLOEXEC);
        ::close(null);
    }
}

void TerminalView::redrawAll()
{
    screen_->clearAll();
    renderer_.invalidate();
    tooSmallShown_ = false;
}

}  // namespace host
