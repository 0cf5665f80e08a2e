// The page as the caller and the sysop live it: not answered, abandoned, a reason too short,
// the sysop away. The sign-off clears the caller's screen, so what the page left there is read
// from the screen as it stood just before that clear.
#include <gtest/gtest.h>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view CLEAR = "\x1b[2J";
constexpr std::string_view SIGN_OFF = "[QUENDRIx]  version 1.0  The Vantorel";
constexpr Millis PAGE_LENGTH{74 * 200};

using Clock = std::chrono::steady_clock;

Millis since(Clock::time_point start) { return std::chrono::duration_cast<Millis>(Clock::now() - start); }

// Cells of row 17 from column 4 to 77 in the light's colour.
int litCells(const VtScreen& screen)
{
    int lit = 0;
    for (int column = 4; column <= 77; ++column) lit += screen.foreground(column, 17) == 10 ? 1 : 0;
    return lit;
}

void expectSignedOff(DoorProcess& door, std::optional<int> exitStatus)
{
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(door.sysopScreen().contains(SIGN_OFF)) << door.sysopScreen().dump();
    // The sign-off's colour changes reach the caller; its text does not.
    EXPECT_FALSE(door.callerScreen().contains("Vantorel"));
    EXPECT_NE(door.callerBytes().find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
}

TEST(Page, NotAnsweredRunsTheLightAlongTheWholeRowThenSignsOff)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(startPage(door, "Is anybody there")) << door.sysopScreen().dump();
    Clock::time_point paged = Clock::now();
    std::optional<int> status = door.waitExit(PAGE_LENGTH + Millis(10000));
    EXPECT_GE(since(paged), PAGE_LENGTH);
    expectSignedOff(door, status);

    auto before = door.callerScreenBefore(CLEAR);
    EXPECT_EQ(cellsAt(*before, 4, 17, 16), "Is anybody there");
    EXPECT_EQ(litCells(*before), 74) << before->dump();
    EXPECT_EQ(before->foreground(78, 17), 2);  // the cell ahead of the light
    EXPECT_GE(door.sysopScreen().bells(), 1);  // the speaker chirped
}

TEST(Page, AbandonedByTheCallerEndsTheLightAtOnce)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(startPage(door, "Need a file")) << door.sysopScreen().dump();
    Clock::time_point paged = Clock::now();
    door.typeCaller("x");
    std::optional<int> status = door.waitExit();
    EXPECT_LT(since(paged), PAGE_LENGTH / 2);
    expectSignedOff(door, status);
    EXPECT_LT(litCells(*door.callerScreenBefore(CLEAR)), 20);
    // The start-up lines and the paging messages are the sysop's alone.
    for (std::string_view local : {"Loading...", "Zorbel initialized...", "Taglines Found", "PAGiNG", "TERMiNATED"}) {
        EXPECT_EQ(door.callerBytes().find(local), std::string::npos) << local;
    }
    std::string log = directory.read("PAGE.LOG");
    EXPECT_NE(log.find("\r\n\xDB\xB2\xB1\xB0 QUENDRIx - Version 1.0\r\nDate: "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nJANE bothered you about: \r\nNeed a file\r\n"), std::string::npos) << log;
}

TEST(Page, AReasonTooShortIsLoggedAndRefusedWithoutALight)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    door.typeCaller("hey\r");  // the fixture asks for five characters
    Clock::time_point typed = Clock::now();
    std::optional<int> status = door.waitExit();
    EXPECT_LT(since(typed), Millis(5000));
    expectSignedOff(door, status);
    EXPECT_EQ(litCells(*door.callerScreenBefore(CLEAR)), 0);
    EXPECT_EQ(door.sysopScreen().bells(), 0);
    EXPECT_NE(directory.read("PAGE.LOG").find("JANE bothered you about: \r\nhey\r\n"), std::string::npos);
}

TEST(Page, WithScrollLockOnThePageIsSilentAndTheSysopMayStillAnswer)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    door.typeSysop(sysop_key::SCROLL_LOCK);
    ASSERT_TRUE(door.waitForSysop("Scroll Lock: on")) << door.sysopScreen().dump();
    door.typeCaller("Are you there\r");
    ASSERT_TRUE(door.waitForSysop("SYS0P PR0BABLY N0T HERE!")) << door.sysopScreen().dump();
    EXPECT_FALSE(door.sysopScreen().contains(PAGING));
    // The light runs on, in silence.
    ASSERT_TRUE(door.waitFor([&] { return litCells(door.callerScreen()) >= 3; }));
    EXPECT_EQ(door.sysopScreen().bells(), 0);
    door.typeSysop("Y");
    ASSERT_TRUE(chatShown(door)) << door.callerScreen().dump();
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().glyph(3, 13) == "Y"; }));
}

}  // namespace
