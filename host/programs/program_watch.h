// The machine's watch on the signals that end the program: the view the PC sees, wrapping
// the sysop's consoles (or none). At the next service after SIGINT or SIGTERM (or SIGHUP, when
// the door has no caller's port open whose carrier it would drop) it ends the door with
// ProgramEnd, so the door's exit chain runs as at any other end. It waits for an interrupt
// point outside any handler and any interrupts-off section, so no interrupt is left in service
// and no ring half-updated. A door with no caller's port open whose sysop's terminal has hung
// up (a local logon nobody can answer, whatever lines are configured) ends too, and so does
// one with no console at all that waits for a key (exit code 1 and a line for stderr).
// A wait of the exit chain that outlasts a short grace is ended the same way.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/attachments.h"

namespace pc {
class Pc;
}

namespace host {

class ProgramWatch final : public pc::View {
public:
    // view may be null (no console at all); consoleLost (when given) says the sysop's
    // terminal has hung up.
    ProgramWatch(pc::Pc& pc, pc::View* view, std::function<bool()> consoleLost = {});

    // The signal the program was ended for, 0 when none.
    int endingSignal() const { return endingSignal_; }

    void present(const pc::VideoState& video, bool scrollLock) override;
    void readKeys(pc::Keyboard& keyboard) override;
    pc::WaitHandle waitHandle() const override;
    bool watched() const override { return view_ != nullptr && view_->watched(); }
    void tone(uint16_t hz) override;
    void stepAside() override;
    void comeBack() override;
    void restore() override;

private:
    void endIfAsked();

    pc::Pc& pc_;
    pc::View* view_ = nullptr;
    std::function<bool()> consoleLost_;
    uint32_t hangupsAtStart_ = 0;
    int endingSignal_ = 0;
    bool ended_ = false;
    uint64_t endedAtUs_ = 0;  // the machine's time of the last end asked for
};

}  // namespace host
