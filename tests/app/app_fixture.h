// The chat application's tests: a door on the test PC with a blank local screen, a sysop
// whose keys arrive one at a time while the door waits, and helpers to read the cells.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "app/chat.h"
#include "app/chat_state.h"
#include "tests/support/door_fixture.h"

// The sysop's keyboard on a script: each key is put in the BIOS buffer only once the buffer
// is empty and the machine has idled since the last one, as a person types while the door
// waits. Records the speaker's tones as the view hears them.
class PacedKeys : public pc::View {
public:
    static constexpr uint64_t MAX_IDLE_WAITS = 200000;  // a door that waits on past its script

    explicit PacedKeys(pc::VirtualClock& clock) : clock_(clock) {}
    void type(std::string_view keys)
    {
        for (char key : keys) codes_.push_back(static_cast<uint8_t>(key));
        queued_ += keys.size();
    }
    void typeExtended(uint8_t scanCode)
    {
        codes_.push_back(static_cast<uint16_t>(scanCode << 8));
        ++queued_;
    }
    // Holds the keys typed after this back until the sysop's screen shows what he is waiting
    // for: the keys before it go first, then the screen is watched.
    void typeOnceShown(std::function<bool(const pc::VideoState&)> shown) { gates_.push_back({queued_, std::move(shown)}); }
    bool done() const { return codes_.empty(); }
    int tonesStarted() const { return tonesStarted_; }  // after silence: one bell each
    uint16_t lastSoundingTone() const { return lastSoundingTone_; }

    void present(const pc::VideoState& video, bool) override
    {
        if (holding() && gates_.front().shown(video)) gates_.pop_front();
    }
    void readKeys(pc::Keyboard& keyboard) override
    {
        if (holding()) return;
        if (codes_.empty()) {
            if (clock_.waitCalls() > lastWaitCall_ + MAX_IDLE_WAITS) throw std::runtime_error("the door waited past its keys");
            return;
        }
        if (!keyboard.empty() || clock_.waitCalls() == lastWaitCall_) return;
        keyboard.push(codes_.front());
        codes_.pop_front();
        ++typed_;
        lastWaitCall_ = clock_.waitCalls();
    }
    pc::WaitHandle waitHandle() const override { return {}; }
    void tone(uint16_t hz) override
    {
        const bool starts = hz != 0 && heardHz_ == 0;
        heardHz_ = hz;
        if (hz == 0) return;
        if (starts) ++tonesStarted_;
        lastSoundingTone_ = hz;
    }
    void stepAside() override {}
    void comeBack() override {}
    void restore() override {}

private:
    struct Gate {
        size_t before = 0;  // the keys typed ahead of it
        std::function<bool(const pc::VideoState&)> shown;
    };
    bool holding() const { return !gates_.empty() && typed_ >= gates_.front().before; }

    pc::VirtualClock& clock_;
    std::deque<uint16_t> codes_;
    size_t queued_ = 0;
    size_t typed_ = 0;
    std::deque<Gate> gates_;
    uint64_t lastWaitCall_ = 0;
    uint16_t heardHz_ = 0;
    int tonesStarted_ = 0;
    uint16_t lastSoundingTone_ = 0;
};

class AppFixture : public DoorFixture {
protected:
    AppFixture()
    {
        machine.pc.attachView(&sysop);
        door.status.statusLineOn = false;  // no time limit to run out in the middle of a test
        consoleClearWindow(door);
    }

    // Puts text in the local screen's cells, as a screen file would have drawn it.
    void place(int column, int row, std::string_view text)
    {
        for (char ch : text) machine.pc.video().setCell(column++ - 1, row - 1, static_cast<uint8_t>(ch), 0x07);
    }
    std::string cells(int column, int row, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(consoleScreenChar(door, column + i, row)));
        return text;
    }
    void type(PaneSide side, std::string_view keys)
    {
        for (char key : keys) handlePaneKey(door, chat, side, static_cast<uint8_t>(key));
    }
    void setCursor(PaneSide side, int column, int row)
    {
        (side == PaneSide::Sysop ? chat.sysopCol : chat.callerCol) = static_cast<uint8_t>(column);
        (side == PaneSide::Sysop ? chat.sysopRow : chat.callerRow) = static_cast<uint8_t>(row);
    }
    std::pair<int, int> cursor(PaneSide side) const
    {
        if (side == PaneSide::Sysop) return {chat.sysopCol, chat.sysopRow};
        return {chat.callerCol, chat.callerRow};
    }

    PacedKeys sysop{machine.clock};
    ChatApp chat;
};
