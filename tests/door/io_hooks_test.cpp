// A door without control's start-up, as a test or a bench builds one: what input and output do
// with the hooks' own answers.
#include "door/io/io_hooks.h"

#include <functional>
#include <string>

#include "door/io/key_input.h"
#include "door/io/output.h"
#include "tests/door/interrupt_log.h"
#include "tests/support/door_fixture.h"

namespace {

constexpr uint8_t SCAN_F10 = 68;
constexpr uint8_t MULTITASKER_WINDOWS = 2;

class BareDoor : public DoorFixture {
protected:
    BareDoor() { door.ioHooks = {}; }

    bool screenShows(const std::string& text)
    {
        for (int row = 1; row <= 25; ++row) {
            if (screenRow(row).find(text) != std::string::npos) return true;
        }
        return false;
    }
};

struct LossCase {
    const char* name;
    std::function<void(Door&)> body;
};

TEST_F(BareDoor, ALostCarrierEndsWithZeroAndNoNotice)
{
    const LossCase cases[] = {
        {"waiting", [](Door& d) { waitKey(d); }},
        {"writing", [](Door& d) { writeText(d, "x"); }},
    };
    for (const LossCase& c : cases) {
        line.setCarrier(false);
        EXPECT_EQ(endCode([&] { c.body(door); }), 0) << c.name;
        EXPECT_FALSE(screenShows("Carrier")) << c.name;
    }
}

// With no time left a started door would end at the wait's first pass, and F10 would end it.
TEST_F(BareDoor, AWaitDrawsNoStatusRowAndDropsExtendedKeys)
{
    startClock(0);
    pushExtendedKey(SCAN_F10);
    pushKey('x');
    uint8_t key = 0;
    EXPECT_EQ(endCode([&] { key = waitKey(door); }), -1);
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(screenRow(25), "");
}

TEST_F(BareDoor, AnIdleWaitGivesItsSliceToDosWhateverTheMultitasker)
{
    door.environment.multitasker = MULTITASKER_WINDOWS;
    InterruptLog log(machine.pc);
    log.hook(0x28, false);
    log.hook(0x2F, false);
    log.onCall = [this](const InterruptLog::Call&) { pushKey('x'); };
    EXPECT_EQ(waitKey(door), 'x');
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls.front().number, 0x28);
}

TEST_F(BareDoor, ClearingTheScreenWhileItIsOffLeavesItBlank)
{
    writeAt(door, 30, 10, "text");
    door.screen.localScreenOff = true;
    clearScreen(door);
    EXPECT_FALSE(screenShows("text"));
    EXPECT_FALSE(screenShows("Local screen mode turned off."));
}

}  // namespace
