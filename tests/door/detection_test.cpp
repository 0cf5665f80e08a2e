// Multitasker detection and its report, the time-slice release by environment, and the RIP
// query's answer rule and timing on the virtual clock.
#include "door/control/detection.h"

#include <string>
#include <vector>

#include "door/io/key_input.h"
#include "tests/door/interrupt_log.h"
#include "tests/support/door_fixture.h"

namespace {

constexpr uint8_t SLICE_INTERRUPTS[] = {0x15, 0x28, 0x2F};

class Detection : public DoorFixture {
protected:
    bool shown(const std::string& text)
    {
        for (int row = 1; row <= 25; ++row) {
            if (screenRow(row) == text) return true;
        }
        return false;
    }
};

TEST_F(Detection, DosVersionsGiveTheirValue)
{
    const struct {
        uint8_t major, minor, multitasker;
    } cases[] = {{4, 1, 0}, {6, 22, 5}, {5, 0, 5}, {3, 30, 0}};
    for (const auto& c : cases) {
        machine.pc.setDosVersion(c.major, c.minor);
        door.environment.multitasker = 99;
        detectMultitasker(door);
        EXPECT_EQ(door.environment.multitasker, c.multitasker) << int(c.major) << "." << int(c.minor);
    }
}

struct SliceCase {
    uint8_t multitasker;
    std::vector<std::pair<uint8_t, uint16_t>> calls;  // interrupt and AX
};

TEST_F(Detection, TheTimeSliceGoesWhereTheEnvironmentTakesIt)
{
    const SliceCase cases[] = {
        {0, {{0x28, 0}}},
        {1, {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}},
        {2, {{0x2F, 0x1680}}},
        {3, {{0x2F, 0x1680}}},
        {4, {{0x2F, 0x1680}}},
        {5, {{0x2F, 0x1680}}},
        {6, {{0x28, 0}}},
        {7, {{0x28, 0}}},
    };
    for (const SliceCase& c : cases) {
        InterruptLog log(machine.pc);
        for (uint8_t number : SLICE_INTERRUPTS) log.hook(number, false);
        door.environment.multitasker = c.multitasker;
        releaseTimeSlice(door);
        std::vector<std::pair<uint8_t, uint16_t>> calls;
        for (const InterruptLog::Call& call : log.calls) calls.emplace_back(call.number, call.number == 0x28 ? 0 : call.ax);
        EXPECT_EQ(calls, c.calls) << int(c.multitasker);
    }
}

TEST_F(Detection, TheReportNamesTheEnvironmentInGreenLocally)
{
    // DOS 6.22 detects as 5; the start-up keeps 5 with /W and makes it 6 without.
    const struct {
        uint8_t multitasker;
        const char* text;
        uint8_t slice;
    } cases[] = {
        {5, "Dos 5.0 with Network Detected", 0x2F}, {6, "Dos 5.0+ Detected", 0x28}, {0, "No Multiplexer Detected", 0x28},
        {1, "DESQview Detected", 0x15},   {2, "Windows 3.xx Detected", 0x2F}, {3, "OS/2 Detected", 0x2F},
        {4, "Win/NT Detected", 0x2F},     {8, "No Multiplexer Detected", 0x28},
    };
    for (const auto& c : cases) {
        InterruptLog log(machine.pc);
        for (uint8_t number : SLICE_INTERRUPTS) log.hook(number, false);
        door.screen.currentForeground = 7;
        door.environment.multitasker = c.multitasker;
        reportMultitasker(door);
        EXPECT_TRUE(shown(c.text)) << c.text;
        EXPECT_EQ(sent(), "\x1b[32m") << c.text;  // only the colour goes to the caller
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.front().number, c.slice) << c.text;
    }
    EXPECT_EQ(attributeAt(1, 1), 0x02);
}

class RipDetection : public Detection {
protected:
    RipDetection()
    {
        door.environment.multitasker = 0;
        slices.hook(0x28, false);  // a slice that costs no time, so the clock shows the waits
        slices.onCall = [this](const InterruptLog::Call&) { ++releases; };
    }
    uint64_t elapsedMs(uint64_t startUs) { return (machine.clock.nowUs() - startUs) / 1000; }

    InterruptLog slices{machine.pc};
    int releases = 0;
};

TEST_F(RipDetection, NoAnswerWaitsThe222MsAnd667Polls)
{
    uint64_t startUs = machine.clock.nowUs();
    EXPECT_FALSE(detectRip(door));
    EXPECT_EQ(elapsedMs(startUs), 222u + 667u * 2u);
    EXPECT_EQ(releases, 13);  // every 50 empty polls
    EXPECT_EQ(sent(), "\x1b[0;30m\r\n\x1b[!\r\n");
    EXPECT_TRUE(shown("Checking for RIP"));
    EXPECT_FALSE(shown("Rip Detected"));
}

TEST_F(RipDetection, AFourteenCharacterAnswerStopsAtItsLastByte)
{
    line.pushCallerBytes("RIPSCRIP015400" "!" "Z");
    uint64_t startUs = machine.clock.nowUs();
    EXPECT_TRUE(detectRip(door));
    EXPECT_EQ(elapsedMs(startUs), 222u + 14u * 2u);
    EXPECT_TRUE(shown("Rip Detected"));
    EXPECT_TRUE(door.keys.lastKeyRemote);
    // The byte after the answer is dropped; the next one is the application's.
    uint8_t key = 0;
    ASSERT_TRUE(readRemoteKey(door, key));
    EXPECT_EQ(key, 'Z');
}

TEST_F(RipDetection, TheAnswerMustBeginWithRipInCapitals)
{
    line.pushCallerBytes("ripscrip015400");
    EXPECT_FALSE(detectRip(door));
    EXPECT_FALSE(shown("Rip Detected"));
}

TEST_F(RipDetection, InLocalModeNothingIsAskedOrShown)
{
    door.port.localOnly = true;
    uint64_t startUs = machine.clock.nowUs();
    EXPECT_FALSE(detectRip(door));
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(screenRow(1), "");
    EXPECT_EQ(elapsedMs(startUs), 0u);
}

}  // namespace
