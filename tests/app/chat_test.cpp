// The two panes: typing, wrap with the carried word, Tab, Enter, Backspace, scrolling, and
// the chat loop that takes the sysop's keys raw and the caller's through the key input.
#include <string>
#include <vector>

#include "app/chat.h"
#include "tests/app/app_fixture.h"

namespace {

struct Cells {
    int column;
    int row;
    std::string text;
};

struct PaneCase {
    const char* name;
    PaneSide side;
    std::vector<Cells> before;
    int column;
    int row;
    std::string keys;
    int expectedColumn;
    int expectedRow;
    std::vector<Cells> after;
};

std::string repeated(char ch, int count) { return std::string(static_cast<size_t>(count), ch); }

std::vector<Cells> scrollRows()
{
    std::vector<Cells> rows{{3, 12, "greeting"}};
    for (int row = 13; row <= 20; ++row) rows.push_back({3, row, "row" + std::to_string(row)});
    rows.push_back({3, 21, "row21"});
    rows.push_back({33, 21, "carry"});
    return rows;
}

const PaneCase PANE_CASES[] = {
    {"WordFromColumn33IsCarried", PaneSide::Sysop, {{3, 13, repeated('a', 29)}, {33, 13, "wordx"}}, 38, 13, "y", 9, 14,
     {{32, 13, repeated(' ', 7)}, {3, 14, "wordxy "}}},
    {"FullRowWithoutBlankMovesNothing", PaneSide::Sysop, {{3, 13, repeated('b', 35)}}, 38, 13, "c", 3, 14,
     {{3, 13, repeated('b', 35) + "c"}, {3, 14, " "}}},
    {"BlankAtColumn38StartsNextRow", PaneSide::Sysop, {{3, 13, repeated('b', 35)}}, 38, 13, " ", 3, 14,
     {{3, 13, repeated('b', 35) + " "}}},
    {"Row21ScrollsOverTheGreeting", PaneSide::Sysop, scrollRows(), 38, 21, "s", 9, 21,
     {{3, 12, "row13   "}, {3, 19, "row20"}, {3, 20, "row21" + repeated(' ', 33)}, {3, 21, "carrys" + repeated(' ', 30)}}},
    {"EnterWritesBlankAtColumn2", PaneSide::Sysop, {{2, 14, "|"}, {3, 13, "abcdefgh"}}, 11, 13, "\r", 3, 14,
     {{2, 14, "  "}, {3, 13, "abcdefgh"}}},
    {"CallerSlashAtColumn43IsText", PaneSide::Caller, {{42, 15, "kept"}}, 42, 12, " /cls\r", 42, 13,
     {{42, 12, " /cls"}, {42, 15, "kept"}}},
    {"CallerSlashAtColumn42IsCommand", PaneSide::Caller, {{42, 15, "gone"}, {70, 21, "gone"}}, 42, 12, "/cls\r", 42, 12,
     {{42, 12, repeated(' ', 37)}, {42, 15, "    "}, {70, 21, "    "}}},
    {"BackspaceAtTopLeftBlanksAndStays", PaneSide::Sysop, {{3, 12, "x"}}, 3, 12, "\b", 3, 12, {{3, 12, " "}}},
    {"BackspaceInsideRowBlanksLeft", PaneSide::Sysop, {{3, 13, "abc"}}, 6, 13, "\b", 5, 13, {{3, 13, "ab "}}},
    {"BackspaceAtRowStartJoinsRowAbove", PaneSide::Sysop, {{3, 13, "hello"}}, 3, 14, "\b", 8, 13, {{3, 13, "hello "}}},
    {"BackspaceOntoFullRowBlanksItsLast", PaneSide::Sysop, {{3, 13, repeated('f', 36)}}, 3, 14, "\b", 38, 13,
     {{3, 13, repeated('f', 35) + " "}}},
    {"BackspaceOntoEmptyRowGoesToItsStart", PaneSide::Caller, {}, 42, 14, "\b", 42, 13, {}},
    {"TabOnItsRowCarriesOneBlank", PaneSide::Sysop, {}, 3, 13, "\t", 12, 13, {}},
    {"TabPastRightEdgeGoesToNextRow", PaneSide::Sysop, {{3, 13, "abc"}}, 35, 13, "\t", 3, 14, {{3, 13, "abc"}}},
    {"OtherControlKeyDoesNothing", PaneSide::Caller, {}, 50, 13, "\x07\x1b", 50, 13, {{49, 13, "   "}}},
};

class PaneTest : public AppFixture, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(PaneTest, KeysActOnTheScreenCells)
{
    const PaneCase& c = GetParam();
    for (const Cells& cells : c.before) place(cells.column, cells.row, cells.text);
    setCursor(c.side, c.column, c.row);
    type(c.side, c.keys);
    EXPECT_EQ(cursor(c.side), std::make_pair(c.expectedColumn, c.expectedRow));
    for (const Cells& expected : c.after) {
        EXPECT_EQ(cells(expected.column, expected.row, static_cast<int>(expected.text.size())), expected.text)
            << "column " << expected.column << ", row " << expected.row;
    }
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneTest, ::testing::ValuesIn(PANE_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

using ChatTest = AppFixture;

TEST_F(ChatTest, TypedCharacterReachesBothScreensAtThePaneCursor)
{
    setCursor(PaneSide::Caller, 42, 12);
    sent();
    type(PaneSide::Caller, "a");
    EXPECT_EQ(sent(), "\x1b[12;42fa");
    EXPECT_EQ(cells(42, 12, 1), "a");
    EXPECT_EQ(cursor(PaneSide::Caller), std::make_pair(43, 12));
}

TEST_F(ChatTest, ScrollResendsNineRowsAndABlankRow)
{
    for (int row = 12; row <= 21; ++row) place(42, row, "r" + std::to_string(row));
    place(77, 21, "x");
    setCursor(PaneSide::Caller, 78, 21);
    sent();
    type(PaneSide::Caller, "y");
    std::string remote = sent();
    EXPECT_NE(remote.find("\x1b[12;42fr13" + repeated(' ', 34) + "\r\n"), std::string::npos);
    EXPECT_NE(remote.find("\x1b[21;42f" + repeated(' ', 37) + "\r\n"), std::string::npos);
    EXPECT_EQ(cells(42, 20, 3), "r21");
    EXPECT_EQ(cells(42, 21, 3), "xy ");
}

TEST_F(ChatTest, Key255FromTheCallerIsDrawnThenEndsWithoutSignOff)
{
    line.pushCallerBytes("a\xff");
    EXPECT_EQ(endCode([&] { chatLoop(door, chat); }), 0);
    EXPECT_EQ(cells(42, 12, 2), "a\xff");
    EXPECT_EQ(sent().find("\x1b[2J"), std::string::npos);
}

TEST_F(ChatTest, SysopKeysAreReadRawAndAnExtendedKeyTypesNothing)
{
    sysop.type("h");
    sysop.typeExtended(59);  // F1: no hot key here
    sysop.typeExtended(72);  // Up
    sysop.type("\xff");
    EXPECT_EQ(endCode([&] { chatLoop(door, chat); }), 0);
    EXPECT_EQ(cells(3, 13, 3), "h\xff ");
    EXPECT_EQ(door.status.helpLineShown, false);
}

TEST_F(ChatTest, ASysopKeyOfCodeZeroTypesNothingAndTakesNoOtherKey)
{
    sysop.typeExtended(0);
    sysop.type("h\xff");
    EXPECT_EQ(endCode([&] { chatLoop(door, chat); }), 0);
    EXPECT_EQ(cells(3, 13, 3), "h\xff ");
}

TEST_F(ChatTest, BlankedLocalScreenLeavesCommandsUnrecognised)
{
    door.screen.localScreenOff = true;
    sysop.type("/exit\r\xff");
    EXPECT_EQ(endCode([&] { chatLoop(door, chat); }), 0);
    std::string remote = sent();
    EXPECT_NE(remote.find("\x1b[13;3f/"), std::string::npos);
    EXPECT_NE(remote.find("\x1b[13;7ft"), std::string::npos);
    EXPECT_EQ(remote.find("\x1b[2J"), std::string::npos);
}

TEST_F(ChatTest, OpenChatScreenDrawsTheScreenFileThenTheGreeting)
{
    machine.writeFile("DOOR/CHAT.ANS", "\x1b[2J\x1b[12;1H||");
    machine.writeFile("TAG.TXT", "");
    chat.doorDir = "DOOR\\";
    chat.chatGreeting = "Hello caller";
    chat.taglineCount = 1;
    setCursor(PaneSide::Sysop, 20, 20);
    setCursor(PaneSide::Caller, 60, 20);
    openChatScreen(door, chat);
    EXPECT_EQ(cells(1, 12, 14), "||Hello caller");
    EXPECT_EQ(cursor(PaneSide::Sysop), std::make_pair(3, 13));
    EXPECT_EQ(cursor(PaneSide::Caller), std::make_pair(42, 12));
    EXPECT_EQ(consoleWhereX(door), 3);
    EXPECT_EQ(consoleWhereY(door), 13);
}

}  // namespace
