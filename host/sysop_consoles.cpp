// Both consoles, each told everything: neither waits for the other, so a terminal that nobody
// reads never keeps a frame or a key from the socket, nor the socket from the terminal.
#include "host/sysop_consoles.h"

#include <sys/epoll.h>
#include <unistd.h>

#include "host/console/socket_console.h"
#include "host/terminal_view.h"

namespace host {

SysopConsoles::SysopConsoles(TerminalView* terminal, SocketConsole* socket) : terminal_(terminal), socket_(socket)
{
    if (terminal_ == nullptr || socket_ == nullptr) return;
    // Each console's handle is its own epoll set, there from its start to its end: one set of
    // the two wakes the machine for either. A set closed (a terminal let go) leaves this one.
    waitSet_ = epoll_create1(EPOLL_CLOEXEC);
    for (const pc::View* console : {static_cast<const pc::View*>(terminal_), static_cast<const pc::View*>(socket_)}) {
        const int fd = console->waitHandle().fd;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (waitSet_ >= 0 && fd >= 0) epoll_ctl(waitSet_, EPOLL_CTL_ADD, fd, &event);
    }
}

SysopConsoles::~SysopConsoles()
{
    if (waitSet_ >= 0) close(waitSet_);
}

TerminalView* SysopConsoles::liveTerminal() const
{
    return terminal_ != nullptr && !terminal_->hungUp() ? terminal_ : nullptr;
}

void SysopConsoles::present(const pc::VideoState& video, bool scrollLock)
{
    if (terminal_ != nullptr) terminal_->present(video, scrollLock);
    if (socket_ != nullptr) socket_->present(video, scrollLock);
}

void SysopConsoles::readKeys(pc::Keyboard& keyboard)
{
    if (terminal_ != nullptr) terminal_->readKeys(keyboard);
    if (socket_ != nullptr) socket_->readKeys(keyboard);
}

pc::WaitHandle SysopConsoles::waitHandle() const
{
    TerminalView* terminal = liveTerminal();
    if (terminal == nullptr) return socket_ != nullptr ? socket_->waitHandle() : pc::WaitHandle{};
    if (socket_ == nullptr) return terminal->waitHandle();
    // A console that asks to be looked at at every service (keys that wait for room in the
    // keyboard buffer) has nothing to sleep on: neither has the machine.
    if (terminal->waitHandle().fd < 0 || socket_->waitHandle().fd < 0 || waitSet_ < 0) return {};
    return pc::WaitHandle{waitSet_, false};
}

bool SysopConsoles::watched() const
{
    return liveTerminal() != nullptr || (socket_ != nullptr && socket_->watched());
}

void SysopConsoles::tone(uint16_t hz)
{
    if (terminal_ != nullptr) terminal_->tone(hz);
    if (socket_ != nullptr) socket_->tone(hz);
}

void SysopConsoles::stepAside()
{
    if (terminal_ != nullptr) terminal_->stepAside();
    if (socket_ != nullptr) socket_->stepAside();
}

void SysopConsoles::comeBack()
{
    if (terminal_ != nullptr) terminal_->comeBack();
    if (socket_ != nullptr) socket_->comeBack();
}

void SysopConsoles::restore()
{
    if (terminal_ != nullptr) terminal_->restore();
    if (socket_ != nullptr) socket_->restore();
}

}  // namespace host
