// Turning a signal into the door's normal end, once.
#include "host/programs/program_watch.h"

#include <signal.h>

#include <span>
#include <string_view>
#include <utility>

#include "common/hangup.h"
#include "common/signals.h"
#include "pc/pc.h"

namespace host {

namespace {
constexpr uint64_t EXIT_CHAIN_GRACE_US = 50'000;
constexpr int EXIT_SETTING_WRONG = 1;  // as for every Linux setting that cannot work
constexpr std::string_view NO_CONSOLE_FOR_KEYS =
    "QUENDRIX_CONSOLE=none: a local call (/L, or BBSTYPE or the drop file says local) waits for "
    "the sysop's keys, and there is no console to type them on; set QUENDRIX_CONSOLE=socket and "
    "answer with quendrix attach, or start the door with a caller's drop file\n";
}  // namespace

ProgramWatch::ProgramWatch(pc::Pc& pc, pc::View* view, std::function<bool()> consoleLost)
    : pc_(pc),
      view_(view),
      consoleLost_(std::move(consoleLost)),
      hangupsAtStart_(hangupCount())
{
}

void ProgramWatch::endIfAsked()
{
    if (!pc_.interruptFlag()) return;
    if (ended_) {
        // The exit chain has had its time: a wait in it that goes on (a transmitter that never
        // empties) is cut, so that one signal ends the door at once.
        if (pc_.nowUs() - endedAtUs_ < EXIT_CHAIN_GRACE_US) return;
        endedAtUs_ = pc_.nowUs();
        throw pc::ProgramEnd{0};
    }
    int signo = terminateSignal();
    // With a caller on a port the door has open, SIGHUP drops the carrier instead and the
    // door's own carrier test ends the call. A line the door never opened (a local logon, or
    // the start before the port opens) has no carrier that anyone looks at.
    const bool noCaller = !pc_.portInUse();
    if (signo == 0 && noCaller && hangupCount() != hangupsAtStart_) signo = SIGHUP;
    const bool nobodyLeft = noCaller && consoleLost_ && consoleLost_();
    // With no console at all, a key the door waits for while it serves no caller's port (a
    // local logon's name, a local call's reason) can never come.
    const bool keyNeverComes = noCaller && view_ == nullptr && pc_.waitsForKey();
    if (signo == 0 && !nobodyLeft && !keyNeverComes) return;
    ended_ = true;
    endingSignal_ = signo;
    endedAtUs_ = pc_.nowUs();
    if (signo == 0 && keyNeverComes) {
        // Kept with the door's own error lines, which reach stderr once the program has ended.
        const std::string_view reason = NO_CONSOLE_FOR_KEYS;
        pc_.dosWrite(pc::Pc::STANDARD_ERROR,
                     std::span(reinterpret_cast<const uint8_t*>(reason.data()), reason.size()));
        throw pc::ProgramEnd{EXIT_SETTING_WRONG};
    }
    throw pc::ProgramEnd{0};
}

void ProgramWatch::present(const pc::VideoState& video, bool scrollLock)
{
    if (view_ != nullptr) view_->present(video, scrollLock);
    endIfAsked();
}

void ProgramWatch::readKeys(pc::Keyboard& keyboard)
{
    if (view_ != nullptr) view_->readKeys(keyboard);
    endIfAsked();
}

pc::WaitHandle ProgramWatch::waitHandle() const { return view_ != nullptr ? view_->waitHandle() : pc::WaitHandle{}; }

void ProgramWatch::tone(uint16_t hz)
{
    if (view_ != nullptr) view_->tone(hz);
}

void ProgramWatch::stepAside()
{
    if (view_ != nullptr) view_->stepAside();
}

void ProgramWatch::comeBack()
{
    if (view_ != nullptr) view_->comeBack();
}

void ProgramWatch::restore()
{
    if (view_ == nullptr) return;
    // The last frame first, so the end's own text (carrier lost, a runtime error) is drawn.
    view_->present(pc_.video(), pc_.keyboard().scrollLock());
    view_->restore();
}

}  // namespace host
