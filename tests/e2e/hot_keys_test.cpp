// The sysop's function keys while the door waits for the caller's reason, and the time limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view HELP_LINE = " F1=Help Toggel \u2502 F2=Chat \u2502 F7=+5Min \u2502 F8=-5Min \u2502 F10=Eject \u2502";
constexpr std::string_view SYSOP_CHAT_HEADER = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr std::string_view EJECTED = "The SYSOP has terminated the game and is returning you to the BBS!";

struct DisplayHotKey {
    std::string_view name;
    std::string_view key;
    std::function<bool(const VtScreen&)> done;
};

void PrintTo(const DisplayHotKey& hotKey, std::ostream* out) { *out << hotKey.name; }

class HotKeyDuringADisplay : public ::testing::TestWithParam<DisplayHotKey> {};

// Pressed as the door starts, the key waits for the page screen's display: the hot key acts
// and the display goes on at once, with no further key.
TEST_P(HotKeyDuringADisplay, ActsAndTheScreenIsDrawnWithoutAnotherKey)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    door.typeSysop(GetParam().key);
    ASSERT_TRUE(reachReasonPrompt(door)) << door.callerScreen().dump();
    ASSERT_TRUE(door.waitFor([&] { return GetParam().done(door.sysopScreen()); })) << door.sysopScreen().dump();
    door.typeCaller("Hello\r");
    ASSERT_TRUE(door.waitForSysop(PAGING));
    EXPECT_NE(directory.read("PAGE.LOG").find("about: \r\nHello\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    HotKeys, HotKeyDuringADisplay,
    ::testing::Values(DisplayHotKey{"F7", sysop_key::F7,
                                    [](const VtScreen& s) { return minutesShown(s) == fixture::CALLER_MINUTES + 4; }},
                      DisplayHotKey{"F8", sysop_key::F8,
                                    [](const VtScreen& s) { return minutesShown(s) == fixture::CALLER_MINUTES - 6; }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HotKeys, F1SwapsTheStatusRowForTheHelpLineAndBack)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    ASSERT_TRUE(door.waitFor([&] { return cellsAt(door.sysopScreen(), 1, 25, 8) == "JANE DOE"; }));
    door.typeSysop(sysop_key::F1);
    ASSERT_TRUE(door.waitFor([&] { return door.sysopScreen().rowText(25).starts_with(HELP_LINE); }))
        << door.sysopScreen().dump();
    EXPECT_EQ(door.sysopScreen().foreground(3, 25), 7);
    EXPECT_EQ(door.sysopScreen().background(3, 25), 1);
    EXPECT_TRUE(showsMinutes(door, fixture::CALLER_MINUTES - 1));  // the time goes on beside it
    door.typeSysop(sysop_key::F1);
    ASSERT_TRUE(door.waitFor([&] {
        return cellsAt(door.sysopScreen(), 1, 25, 8) == "JANE DOE" &&
               cellsAt(door.sysopScreen(), 25, 25, 31) == "QUENDRIx version 1.0   - Node 1";
    })) << door.sysopScreen().dump();
    EXPECT_FALSE(door.callerScreen().contains("F1=Help"));
}

TEST(HotKeys, F7AndF8GiveAndTakeFiveMinutes)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    ASSERT_TRUE(showsMinutes(door, fixture::CALLER_MINUTES - 1)) << door.sysopScreen().dump();
    door.typeSysop(sysop_key::F7);
    ASSERT_TRUE(showsMinutes(door, fixture::CALLER_MINUTES + 4)) << door.sysopScreen().dump();
    door.typeSysop(sysop_key::F8);
    door.typeSysop(sysop_key::F8);
    ASSERT_TRUE(showsMinutes(door, fixture::CALLER_MINUTES - 6)) << door.sysopScreen().dump();
    // The keys reach neither the caller nor the reason.
    door.typeCaller("Hello\r");
    ASSERT_TRUE(door.waitForSysop(PAGING));
    EXPECT_NE(directory.read("PAGE.LOG").find("about: \r\nHello\r\n"), std::string::npos);
}

TEST(HotKeys, F2OpensTheSysopChatBothWaysAndEscEndsIt)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    for (bool callerEnds : {false, true}) {
        SCOPED_TRACE(callerEnds ? "the caller ends it" : "the sysop ends it");
        door.typeSysop(sysop_key::F2);
        ASSERT_TRUE(door.waitForCaller(SYSOP_CHAT_HEADER)) << door.callerScreen().dump();
        EXPECT_EQ(door.callerScreen().foreground(2, 19), 0);
        EXPECT_EQ(door.callerScreen().background(2, 19), 6);
        EXPECT_EQ(door.callerScreen().background(70, 19), 6);  // the bar runs to the row's end
        ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().glyph(1, 20) == "\u00BB"; }));
        door.typeSysop("hi");
        ASSERT_TRUE(door.waitFor([&] { return cellsAt(door.callerScreen(), 2, 20, 2) == "hi"; }))
            << door.callerScreen().dump();
        door.typeCaller("yo");
        ASSERT_TRUE(door.waitFor([&] {
            return cellsAt(door.callerScreen(), 2, 20, 4) == "hiyo" && cellsAt(door.sysopScreen(), 2, 20, 4) == "hiyo";
        }));
        for (VtScreen* screen : {&door.callerScreen(), &door.sysopScreen()}) {
            EXPECT_EQ(screen->foreground(2, 20), 11);  // the sysop's keys in light cyan
            EXPECT_EQ(screen->foreground(4, 20), 14);  // the caller's in yellow
            EXPECT_EQ(cellsAt(*screen, 1, 19, 35), SYSOP_CHAT_HEADER.substr(0, 35));
        }
        if (callerEnds) {
            door.typeCaller("\x1b");
        } else {
            door.typeSysopEscape();
        }
        ASSERT_TRUE(door.waitFor([&] {
            return door.callerScreen().rowText(19).empty() && door.callerScreen().rowText(20).empty() &&
                   door.sysopScreen().rowText(19).empty();
        })) << door.callerScreen().dump();
        EXPECT_TRUE(door.callerScreen().contains(fixture::PAGE_TITLE));  // above row 19, untouched
    }
    // Each chat handed the reason prompt a key 3, read as a blank.
    door.typeCaller("Fine\r");
    ASSERT_TRUE(door.waitForSysop(PAGING));
    EXPECT_NE(directory.read("PAGE.LOG").find("about: \r\n  Fine\r\n"), std::string::npos)
        << directory.read("PAGE.LOG");
}

TEST(HotKeys, F10EjectsTheCaller)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    door.typeSysop(sysop_key::F10);
    EXPECT_EQ(door.waitExit(), 0);
    ASSERT_TRUE(door.callerScreen().contains(EJECTED)) << door.callerScreen().dump();
    size_t at = door.callerBytes().rfind(EJECTED);
    EXPECT_NE(door.callerBytes().rfind("\r\n\r\n", at), std::string::npos);
    int row = door.callerScreen().cursorRow();
    EXPECT_EQ(cellsAt(door.callerScreen(), 1, row, EJECTED.size()), EJECTED);
    EXPECT_EQ(door.callerScreen().foreground(1, row), 15);
    EXPECT_EQ(door.callerScreen().background(1, row), 0);
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
}

TEST(TimeLimit, UsedUpEndsTheDoorWithOneLineEndAndNoMessage)
{
    DoorDirectory directory;
    directory.writeDoorSys("COM1:", "38400", 5);
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    ASSERT_TRUE(showsMinutes(door, 4)) << door.sysopScreen().dump();
    door.typeCaller("Hel");
    ASSERT_TRUE(door.waitForCaller("Hel"));
    size_t mark = door.callerBytes().size();
    door.typeSysop(sysop_key::F8);  // the five minutes taken: the next update finds none left
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_EQ(door.callerBytes().substr(mark), "\r\n\x1b[0m");  // the line end, then plain colours
    EXPECT_EQ(directory.read("PAGE.LOG"), "");  // no reason was given
    EXPECT_TRUE(door.consoleRestored());
}

// In the chat the sysop decides: the clock runs on, and a time used up waits for his end.
TEST(TimeLimit, RunsOnAtTheUploadsFileNamePromptAndWaitsForTheChatsEnd)
{
    DoorDirectory directory;
    directory.writeDoorSys("COM1:", "38400", 5);
    DoorProcess door(directory);
    ASSERT_TRUE(reachChat(door, "\r"));
    door.typeSysop("/upload\r");
    ASSERT_TRUE(door.waitForSysop("Give file:"));
    std::string shown = cellsAt(door.sysopScreen(), 74, 25, 6);
    ASSERT_TRUE(door.waitFor([&] { return cellsAt(door.sysopScreen(), 74, 25, 6) != shown; }))
        << "the clock stood still at " << shown;
    door.typeSysop(sysop_key::F8);
    ASSERT_TRUE(door.waitFor([&] { return cellsAt(door.sysopScreen(), 74, 25, 6) == "0:00  "; }))
        << door.sysopScreen().dump();
    EXPECT_FALSE(door.waitExit(Millis(1500)).has_value());
    size_t mark = door.callerBytes().size();
    door.typeSysop(sysop_key::F10);
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_NE(door.callerBytes().find(EJECTED, mark), std::string::npos);
}

}  // namespace
