// With the local screen off (/V) the caller's screen is drawn as it is with the local screen
// on: the local cursor the sysop chat and the page's light go by follows the caller's.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view PROMPT = "\u00BB";

struct SysopChatCase {
    std::string_view name;
    std::string keys;                   // the sysop's, after the chat opened
    std::array<std::string, 6> rows;   // rows 19 to 24 of the caller's screen afterwards
};

void PrintTo(const SysopChatCase& chatCase, std::ostream* out) { *out << chatCase.name; }

const SysopChatCase SYSOP_CHAT_CASES[] = {
    // Each half is cleared as it is entered; the fifth Enter wraps back to row 19.
    {"EightEnters", std::string(8, '\r') + "end",
     {std::string(PROMPT), std::string(PROMPT), std::string(PROMPT), std::string(PROMPT) + "end", "", ""}},
    // Backspace stops at column 1, blanking the prompt; no line wraps.
    {"Backspaces", "ab" + std::string(30, '\x7f') + "cd",
     {" The SYSOP wants to chat with you.       [ESC] to exit.", "cd", "", "", "", ""}},
};

// The page screen drawn and the caller's cursor at the reason, as the caller sees it: with the
// local screen off the sysop's shows nothing of it.
bool callerAtReasonPrompt(DoorProcess& door)
{
    return door.waitFor([&] {
        VtScreen& caller = door.callerScreen();
        return caller.contains(fixture::PAGE_TITLE) && caller.cursorColumn() == 4 && caller.cursorRow() == 17;
    });
}

class SysopChatScreen : public ::testing::TestWithParam<std::tuple<SysopChatCase, bool>> {};

TEST_P(SysopChatScreen, IsTheSameWithTheLocalScreenOff)
{
    const auto& [chatCase, screenOff] = GetParam();
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().withArguments(screenOff ? std::vector<std::string>{"/V"}
                                                                      : std::vector<std::string>{}));
    ASSERT_TRUE(callerAtReasonPrompt(door));
    door.typeSysop(sysop_key::F2);
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().glyph(1, 20) == PROMPT; }));
    door.typeSysop(chatCase.keys);
    auto rowsShown = [&] {
        std::array<std::string, 6> rows;
        for (int row = 19; row <= 24; ++row) rows[static_cast<size_t>(row - 19)] = door.callerScreen().rowText(row);
        return rows;
    };
    ASSERT_TRUE(door.waitFor([&] { return rowsShown() == chatCase.rows; })) << door.callerScreen().dump();
    EXPECT_TRUE(door.callerScreen().contains(fixture::PAGE_TITLE)) << "nothing scrolled";
}

INSTANTIATE_TEST_SUITE_P(LocalScreen, SysopChatScreen,
                         ::testing::Combine(::testing::ValuesIn(SYSOP_CHAT_CASES), ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "ScreenOff" : "ScreenOn");
                         });

TEST(LocalScreenOff, ThePagesLightKeepsTheCallersReason)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().withArguments({"/V"}));
    const std::string reason = "Help with the board";
    ASSERT_TRUE(callerAtReasonPrompt(door));
    door.typeCaller(reason + "\r");
    // The light has passed the reason's end.
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().foreground(24, 17) == 10; }))
        << door.callerScreen().dump();
    EXPECT_EQ(cellsAt(door.callerScreen(), 4, 17, reason.size()), reason);
    door.typeCaller("x");
    EXPECT_EQ(door.waitExit(), 0);
}

}  // namespace
