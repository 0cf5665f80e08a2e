// Dual-channel output: what the caller receives, what the local screen shows, and the door
// text device on both its sides.
#include "door/io/output.h"

#include <string>

#include "door/console/local_console.h"
#include "tests/support/door_fixture.h"

namespace {

using Output = DoorFixture;

struct RoutingCase {
    const char* name;
    bool localOnly;
    bool localScreenOff;
    bool ansiLocal;
    const char* sent;
    const char* shown;  // row 5 from column 10
    int columnAfter;
};

TEST_F(Output, WriteTextGoesWhereTheRoutingFieldsSay)
{
    const RoutingCase cases[] = {
        {"both sides", false, false, false, "a\x1b[1mc", "a\x1b[1mc", 16},
        {"local only", true, false, false, "", "a\x1b[1mc", 16},
        {"screen off", false, true, false, "a\x1b[1mc", "", 16},
        {"through the interpreter", false, false, true, "a\x1b[1mc", "ac", 12},
    };
    for (const RoutingCase& c : cases) {
        consoleClearWindow(door);
        door.port.localOnly = c.localOnly;
        door.screen.localScreenOff = c.localScreenOff;
        door.screen.ansiLocal = c.ansiLocal;
        consoleGotoXY(door, 10, 5);
        sent();
        writeText(door, "a\x1b[1mc");
        EXPECT_EQ(sent(), c.sent) << c.name;
        EXPECT_EQ(screenRow(5), *c.shown ? std::string(9, ' ') + c.shown : "") << c.name;
        EXPECT_EQ(consoleWhereX(door), c.columnAfter) << c.name;
        EXPECT_EQ(consoleWhereY(door), 5) << c.name;
    }
}

struct BlankedMoveCase {
    const char* name;
    int column;
    int row;
    std::string text;
    bool line;  // writeLine rather than writeText
    int columnAfter;
    int rowAfter;
};

// The local cursor of a blanked screen goes where the caller's terminal puts its own.
TEST_F(Output, OnABlankedScreenTheCursorMovesAsTheCallersDoes)
{
    const BlankedMoveCase cases[] = {
        {"letters", 10, 5, "abc", false, 13, 5},
        {"carriage return", 10, 5, "ab\r", false, 1, 5},
        {"line feed", 10, 5, "ab\n", false, 12, 6},
        {"backspaces, not past column 1", 3, 5, "a\b\b\b\b", false, 1, 5},
        {"tabs to the stops", 10, 5, "\tx\t", false, 25, 5},
        {"a tab at the last stop", 75, 5, "\t", false, 80, 5},
        {"a line", 10, 5, "ab", true, 1, 6},
        {"the last column wraps", 79, 5, "abc", false, 2, 6},
        {"the window's bottom row does not scroll", 10, 24, "\r\n\n", false, 1, 24},
    };
    door.screen.localScreenOff = true;
    for (const BlankedMoveCase& c : cases) {
        consoleClearWindow(door);
        consoleWrite(door, "kept");
        consoleGotoXY(door, c.column, c.row);
        if (c.line) {
            writeLine(door, c.text);
        } else {
            writeText(door, c.text);
        }
        EXPECT_EQ(consoleWhereX(door), c.columnAfter) << c.name;
        EXPECT_EQ(consoleWhereY(door), c.rowAfter) << c.name;
        EXPECT_EQ(screenRow(1), "kept") << c.name << ": nothing drawn, nothing scrolled";
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(screenRow(row), "") << c.name << ", row " << row;
    }
}

TEST_F(Output, PositioningSendsRowThenColumn)
{
    gotoXY(door, 42, 12);
    EXPECT_EQ(sent(), "\x1b[12;42f");
    gotoXY(door, 3, 21);
    EXPECT_EQ(sent(), "\x1b[21;3f");
    EXPECT_EQ(consoleWhereX(door), 3);
    EXPECT_EQ(consoleWhereY(door), 21);

    door.port.localOnly = true;
    writeAt(door, 42, 12, "x");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(screenRow(12), std::string(41, ' ') + "x");
}

TEST_F(Output, WriteLineSendsOneTextWithCrLfThatLosesWhatDoesNotFit)
{
    const struct {
        size_t length;
        std::string end;
    } cases[] = {{0, "\r\n"}, {10, "\r\n"}, {253, "\r\n"}, {254, "\r"}, {255, ""}};
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        writeLine(door, text);
        EXPECT_EQ(sent(), text + c.end) << c.length;
    }
    consoleClearWindow(door);
    writeLine(door, "");
    writeLine(door, "ab");
    EXPECT_EQ(screenRow(1), "");
    EXPECT_EQ(screenRow(2), "ab");
    EXPECT_EQ(consoleWhereY(door), 3);
}

TEST_F(Output, ClearingSendsOnlyItsSequence)
{
    consoleWrite(door, "junk");
    clearScreen(door);
    EXPECT_EQ(sent(), "\x1b[2J");
    EXPECT_EQ(screenRow(1), "");

    consoleGotoXY(door, 3, 2);
    consoleWrite(door, "abcdef");
    consoleGotoXY(door, 5, 2);
    clearToEol(door);
    EXPECT_EQ(sent(), "\x1b[K");
    EXPECT_EQ(screenRow(2), "  ab");
}

TEST_F(Output, AClearedBlankScreenShowsTheNoticeInStatusColours)
{
    door.screen.localScreenOff = true;
    door.status.doorTitle = "QUENDRIx version 1.0  ";
    consoleWrite(door, "junk");
    clearScreen(door);
    EXPECT_EQ(sent(), "\x1b[2J");
    EXPECT_EQ(screenRow(1), "");
    EXPECT_EQ(screenRow(10), std::string(28, ' ') + "QUENDRIx version 1.0");
    EXPECT_EQ(screenRow(12), std::string(25, ' ') + "Local screen mode turned off.");
    EXPECT_EQ(attributeAt(1, 1), 0x17);
    EXPECT_EQ(consoleWhereX(door), 1);
    EXPECT_EQ(consoleWhereY(door), 1);
}

TEST_F(Output, ALostCarrierEndsTheDoorBeforeAnythingIsDrawn)
{
    line.setCarrier(false);
    EXPECT_EQ(endCode([&] { writeText(door, "hello"); }), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(screenRow(2), "Carrier Dropped, returning to BBS.");
    EXPECT_EQ(screenRow(1), "");
}

TEST_F(Output, WriteCharDoesNotLookAtTheCarrier)
{
    line.setCarrier(false);
    writeChar(door, 'x');
    EXPECT_EQ(sent(), "x");
    EXPECT_EQ(screenRow(1), "x");
}

TEST_F(Output, TheTextDeviceHandsEachCharacterToWriteTextOnItsOwn)
{
    assignDoorTextDevice(door, door.doorTextFile);
    ASSERT_TRUE(openDoorTextFile(door, door.doorTextFile, TextFileMode::Output));
    DoorTextStream text(door, door.doorTextFile);
    text.out << "Hi " << 42;
    EXPECT_EQ(sent(), "Hi 42");
    EXPECT_EQ(screenRow(1), "Hi 42");

    // Each character checks the carrier: the caller who hangs up on A never gets B.
    line.hangUpOn('A');
    EXPECT_EQ(endCode([&] { text.out << "AB"; }), 0);
    EXPECT_EQ(sent(), "A");
}

TEST_F(Output, TheTextDeviceReadsLinesFromTheLocalKeyboardOnly)
{
    assignDoorTextDevice(door, door.doorTextFile);
    ASSERT_TRUE(openDoorTextFile(door, door.doorTextFile, TextFileMode::Input));
    line.pushCallerBytes("zz\r");
    for (char key : std::string("hx\bi\r")) pushKey(static_cast<uint8_t>(key));
    DoorTextStream text(door, door.doorTextFile);
    std::string typed;
    std::getline(text.in, typed, '\r');
    EXPECT_EQ(typed, "hi");
    EXPECT_EQ(screenRow(1), "hi");
    EXPECT_EQ(consoleWhereY(door), 2);  // CR and LF echoed
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(door.keys.deviceLastKey, '\r');

    // Right after a CR the reader gives nothing and reads no key.
    pushKey('q');
    DoorTextFile& file = door.doorTextFile;
    ASSERT_TRUE(file.inOutHook(door, file));
    EXPECT_EQ(file.bufferEnd, 0);
    EXPECT_EQ(door.keys.deviceLastKey, ' ');
    pushKey('\r');
    std::getline(text.in, typed, '\r');
    EXPECT_EQ(typed, "q");
}

}  // namespace
