// The sysop's consoles of one door as the one view the PC sees: the socket console that
// `quendrix attach` reaches, always there whatever terminal a BBS put behind the door, and the
// terminal view beside it when the door runs in a sysop's terminal. Both show the same screen
// and hear the same speaker; keys come from both; the machine sleeps on both at once.
#pragma once

#include "pc/attachments.h"

namespace host {

class SocketConsole;
class TerminalView;

class SysopConsoles final : public pc::View {
public:
    // Either may be null, not both.
    SysopConsoles(TerminalView* terminal, SocketConsole* socket);
    ~SysopConsoles() override;
    SysopConsoles(const SysopConsoles&) = delete;
    SysopConsoles& operator=(const SysopConsoles&) = delete;

    void present(const pc::VideoState& video, bool scrollLock) override;
    void readKeys(pc::Keyboard& keyboard) override;
    pc::WaitHandle waitHandle() const override;
    bool watched() const override;
    void tone(uint16_t hz) override;
    void stepAside() override;
    void comeBack() override;
    void restore() override;

private:
    // The terminal view while its terminal is there: one that hung up is let go.
    TerminalView* liveTerminal() const;

    TerminalView* terminal_ = nullptr;
    SocketConsole* socket_ = nullptr;
    int waitSet_ = -1;  // an epoll set of both consoles' own sets
};

}  // namespace host
