// The status row, the hot keys and the time accounting, on a virtual time of day.
#include "door/control/status_line.h"

#include <string>

#include "door/console/adapter.h"
#include "door/console/local_console.h"
#include "door/io/colour.h"
#include "door/io/key_input.h"
#include "tests/support/door_fixture.h"

namespace {

const std::string HELP_LINE = " F1=Help Toggel \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";

class StatusLine : public DoorFixture {
protected:
    StatusLine()
    {
        setTime(10, 0, 0);
        startClock(30);
        door.caller.firstName = "JOE";
        door.caller.lastName = "SMITH";
        door.status.doorTitle = "QUENDRIx version 1.0  ";
    }
    void setTime(uint8_t hour, uint8_t minute, uint8_t second)
    {
        pc::LocalTime now;
        now.year = 1995;
        now.month = 5;
        now.day = 3;
        now.hour = hour;
        now.minute = minute;
        now.second = second;
        machine.clock.setLocalTime(now);
    }
    std::string timePart() { return screenRow(25).substr(std::min<size_t>(73, screenRow(25).size())); }
    // The row with the name and title part and the time part.
    static std::string fullRow(const std::string& time)
    {
        std::string row = "JOE SMITH";
        row.resize(24, ' ');
        row += "QUENDRIx version 1.0   - Node 1";
        row.resize(73, ' ');
        return row + time;
    }
    static std::string helpRow(const std::string& time)
    {
        std::string row = HELP_LINE;
        row.resize(73, ' ');
        return row + time;
    }
};

TEST_F(StatusLine, TheTimeLeftCountsDownFromSixtySeconds)
{
    const struct {
        uint8_t minute;
        uint8_t second;
        const char* shown;
    } cases[] = {{0, 0, "29:60"}, {0, 1, "29:59"}, {0, 59, "29:01"}, {1, 0, "28:60"}, {29, 51, "0:09"}};
    for (const auto& c : cases) {
        setTime(10, c.minute, c.second);
        updateStatusLine(door);
        EXPECT_EQ(timePart(), c.shown) << c.shown;
    }
}

TEST_F(StatusLine, TheRowShowsNameTitleAndTimeAndPutsTheScreenBack)
{
    setLocalForeground(door, 14);
    consoleGotoXY(door, 7, 3);
    hideCursor(door);
    updateStatusLine(door);
    EXPECT_EQ(screenRow(25), fullRow("29:60"));
    EXPECT_EQ(attributeAt(1, 25), 0x17);
    EXPECT_EQ(attributeAt(74, 25), 0x17);
    EXPECT_EQ(consoleWhereX(door), 7);
    EXPECT_EQ(consoleWhereY(door), 3);
    EXPECT_EQ(door.console.windowBottom, 24);
    EXPECT_EQ(door.console.textAttribute, 0x0E);
    EXPECT_EQ(door.screen.localForeground, 14);
    EXPECT_FALSE(machine.pc.video().cursorHidden());
    EXPECT_FALSE(door.status.statusRedraw);
    EXPECT_EQ(sent(), "");

    door.screen.localScreenOff = true;
    updateStatusLine(door);
    EXPECT_TRUE(machine.pc.video().cursorHidden());
}

TEST_F(StatusLine, TheDoorEndsAtTheFirstUpdateWithNoWholeMinuteLeft)
{
    setTime(10, 29, 59);
    updateStatusLine(door);
    EXPECT_EQ(timePart(), "0:01");

    setTime(10, 30, 0);
    door.status.statusRedraw = true;
    EXPECT_EQ(endCode([&] { updateStatusLine(door); }), 0);
    EXPECT_EQ(sent(), "\r\n");
    // No time part; the end's line end, written on the status row, scrolled the screen.
    EXPECT_EQ(screenRow(24), "JOE SMITH" + std::string(15, ' ') + "QUENDRIx version 1.0   - Node 1");
}

// The sysop's line chat holds a time limit that runs out in it: both keys typed after it are
// echoed, and the chat's ESC ends the door through the limit's own end.
TEST_F(StatusLine, TheLineChatHoldsTheTimeLimitUntilItsEnd)
{
    setTime(10, 30, 0);
    pushExtendedKey(60);  // F2
    for (uint8_t key : {'a', 'b', '\x1b'}) pushKey(key);
    EXPECT_EQ(endCode([&] { waitKey(door); }), 0);
    const std::string remote = sent();
    EXPECT_NE(remote.find("ab"), std::string::npos) << remote;
    EXPECT_TRUE(remote.ends_with("\r\n")) << ::testing::PrintToString(remote);
}

TEST_F(StatusLine, ElapsedTimeRunsAcrossMidnight)
{
    const struct {
        uint8_t startHour, startMinute, startSecond, hour, minute, second;
        int32_t hours, minutes, seconds;
    } cases[] = {{23, 50, 0, 0, 10, 0, 0, 20, 0}, {10, 0, 0, 11, 2, 3, 1, 2, 3}, {9, 59, 59, 10, 0, 0, 0, 0, 1}};
    for (const auto& c : cases) {
        setTime(c.hour, c.minute, c.second);
        ElapsedTime elapsed = elapsedSince(door, c.startHour, c.startMinute, c.startSecond);
        EXPECT_EQ(elapsed.hours, c.hours);
        EXPECT_EQ(elapsed.minutes, c.minutes);
        EXPECT_EQ(elapsed.seconds, c.seconds);
    }
}

TEST_F(StatusLine, F7AndF8MoveTheLimitAtTheNextUpdate)
{
    pushExtendedKey(65);  // F7
    pushKey('x');
    EXPECT_EQ(waitKey(door), 'x');
    EXPECT_EQ(timePart(), "34:60");  // the update of pass 1 comes after its key

    door.status.timeAdjust = 0;
    door.caller.timeLimit = 10;
    pushExtendedKey(66);  // F8
    pushExtendedKey(66);
    pushKey('y');
    EXPECT_EQ(waitKey(door), 'y');
    EXPECT_EQ(door.status.timeAdjust, -10);
    EXPECT_EQ(endCode([&] { waitKey(door); }), 0);
}

TEST_F(StatusLine, F1SwapsInTheHelpLineAndBack)
{
    updateStatusLine(door);
    EXPECT_EQ(handleHotKey(door, 1), 0);
    EXPECT_EQ(screenRow(25), HELP_LINE);
    updateStatusLine(door);
    EXPECT_EQ(screenRow(25), helpRow("29:60"));
    handleHotKey(door, 1);
    EXPECT_EQ(screenRow(25), HELP_LINE);
    EXPECT_TRUE(door.status.statusRedraw);
    updateStatusLine(door);
    EXPECT_EQ(screenRow(25), fullRow("29:60"));
}

TEST_F(StatusLine, WithStatusOffNothingIsDrawnAndTimeNeverRunsOut)
{
    door.status.statusLineOn = false;
    door.caller.timeLimit = 0;
    pushExtendedKey(66);  // F8
    pushKey('x');
    EXPECT_EQ(waitKey(door), 'x');
    EXPECT_EQ(door.status.timeAdjust, -5);
    EXPECT_EQ(screenRow(25), "");
    pushExtendedKey(59);  // F1
    pushKey('y');
    EXPECT_EQ(waitKey(door), 'y');
    EXPECT_EQ(screenRow(25), HELP_LINE);
}

TEST_F(StatusLine, OtherKeysAndTheCallersBytesAreNoHotKeys)
{
    door.status.statusLineOn = false;
    for (int scanCode : {72, 133, 61, 67}) pushExtendedKey(static_cast<uint8_t>(scanCode));  // up, F11, F3, F9
    pushKey('k');
    EXPECT_EQ(readKey(door), 'k');
    line.pushCallerBytes(std::string("\0;", 2));
    EXPECT_EQ(readKey(door), ';');
    EXPECT_EQ(screenRow(25), "");
    EXPECT_EQ(screenRow(19), "");
    EXPECT_EQ(door.status.timeAdjust, 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(hotKeyNumber(door, 58), 0);
    EXPECT_EQ(hotKeyNumber(door, 69), 0);
}

}  // namespace
