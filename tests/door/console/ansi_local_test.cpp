// The local ANSI interpreter against the video memory: colours, cursor moves, clearing,
// tabs, stray and split sequences.
#include "door/console/ansi_local.h"

#include <string>

#include "door/console/local_console.h"
#include "tests/door/console/console_fixture.h"

namespace {

// Feeds byte strings to the local ANSI interpreter and checks the colour, cursor and cells they
// leave behind. Every test starts from ansiLocalReset, and feed hands its bytes to ansiLocalText.
// A sequence in progress, the bold and blink flags and the ANSI foreground live in door.ansi and
// last from one feed to the next, while the resulting colour goes to door.console.textAttribute.
// Positions read through column and row are relative to the window, but rowText reads absolute
// rows.
class AnsiLocal : public ConsoleFixture {
protected:
    void SetUp() override { ansiLocalReset(door); }
    void feed(std::string_view bytes) { ansiLocalText(door, bytes); }
    int column() { return consoleWhereX(door); }
    int row() { return consoleWhereY(door); }
};

struct ColourCase {
    const char* bytes;
    uint8_t attribute;
    // The ANSI colour digit, not the PC colour: 33 stores 3, while the attribute gets PC colour 6,
    // or 6 + 8 = 14 when bold. With 44 as background the byte is 0x1E.
    uint16_t ansiForeground;
    bool bold;
};

TEST_F(AnsiLocal, SequencesSetTheColour)
{
    const ColourCase cases[] = {
        {"\x1b[0;1;33;44m", 0x1E, 3, true},  // yellow on blue
        {"\x1b[5;31m", 0x84, 1, false},      // blinking red
        {"\x1b[1;32;45m\x1b[0m", 0x07, 7, false},
        {"\x1b[1m", 0x08, 0, true},          // bright form of the last foreground
        {"\x1b[m", 0x08, 0, false},          // so is no parameter at all
        {"\x1b[34m\x1b[1m", 0x09, 4, true},
        {"\x1b[1;31;44m\x1b[100m", 0x07, 7, false},  // 10 (ignored), then 0
        {"\x1b[1;31;44m\x1b[0J", 0x07, 7, false},    // J runs the same loop
        {"\x1b[0;44m", 0x17, 7, false},              // reset with only a background
        {"\x1b[0;5;1m", 0x0F, 7, true},              // the closing bold step drops the blink
        {"\x1b[44m\x1b[0;36m", 0x03, 6, false},      // reset with only a foreground: black background
        {"\x1b[45;36m", 0x53, 6, false},
    };
    for (const ColourCase& c : cases) {
        door.console.textAttribute = 0x07;
        // A fresh state has foreground 0, so a lone bold gives 0x08 although the attribute was
        // 0x07 just before.
        door.ansi = AnsiState{};
        feed(c.bytes);
        // Index 1 skips the ESC byte, which keeps it out of the failure message.
        EXPECT_EQ(int(door.console.textAttribute), int(c.attribute)) << &c.bytes[1];
        EXPECT_EQ(door.ansi.ansiForeground, c.ansiForeground) << &c.bytes[1];
        EXPECT_EQ(door.ansi.bold, c.bold) << &c.bytes[1];
    }
}

TEST_F(AnsiLocal, ASequenceSplitOverCallsActsAsOne)
{
    fillScreen('.', 0x07);
    feed("\x1b[1;3");
    // Nothing is applied until the closing letter arrives; the pieces then join to 1;33, bold
    // yellow.
    EXPECT_EQ(door.console.textAttribute, 0x07);
    feed("3m");
    EXPECT_EQ(door.console.textAttribute, 0x0E);
    EXPECT_EQ(rowText(1, 1, 3), "...");
}

TEST_F(AnsiLocal, CarriageReturnAbandonsASequence)
{
    consoleGotoXY(door, 5, 3);
    feed("\x1b[1\r\x1b[32m");
    // Had the abandoned 1 still counted, the green would be bright, 0x0A.
    EXPECT_EQ(door.console.textAttribute, 0x02);
    EXPECT_FALSE(door.ansi.bold);
    EXPECT_EQ(column(), 5);  // the CR was not written
}

TEST_F(AnsiLocal, EscapeWithoutBracketShowsTheEscapeGlyphAndDropsTheNextByte)
{
    fillScreen('.', 0x07);
    feed("\x1b[1;33m");
    feed("a\x1bXb");
    // The literal is in two parts because a b straight after \x1b would be read as another hex
    // digit.
    EXPECT_EQ(rowText(1, 1, 4), "a\x1b" "b.");
    // The first feed had set bold, so the stray escape must have cleared it.
    EXPECT_FALSE(door.ansi.bold);
    EXPECT_FALSE(door.ansi.inEscape);
}

TEST_F(AnsiLocal, ClearsTheWindowWithTwoJAndFormFeed)
{
    fillScreen('.', 0x07);
    // Row 25 is left out of the window so that its dots show whether the clearing overruns.
    consoleWindow(door, 1, 1, 80, 24);
    consoleGotoXY(door, 10, 10);
    feed("\x1b[2J");
    EXPECT_EQ(rowText(1), std::string(80, ' '));
    EXPECT_EQ(rowText(24), std::string(80, ' '));
    EXPECT_EQ(rowText(25), std::string(80, '.'));
    EXPECT_EQ(column(), 1);
    EXPECT_EQ(row(), 1);

    fillScreen('.', 0x07);
    // The parameters on either side of the form feed still join to 1;33, which gives 0x0E.
    feed("\x1b[1\x0c;33m");  // form feed acts inside a sequence and is not collected
    EXPECT_EQ(rowText(12), std::string(80, ' '));
    EXPECT_EQ(door.console.textAttribute, 0x0E);
}

struct MoveCase {
    int fromColumn;
    int fromRow;
    const char* bytes;
    int column;
    int row;
};

TEST_F(AnsiLocal, CursorMovesStayOnTheScreen)
{
    // A relative move that would leave the screen is refused whole, not shortened: 79 + 3 = 82
    // stays at 79, while 77 + 3 = 80 is taken. Only two digits are kept, so 123 counts as 12 and 1
    // + 12 = 13.
    const MoveCase cases[] = {
        {79, 1, "\x1b[3C", 79, 1},
        {77, 1, "\x1b[3C", 80, 1},
        {1, 1, "\x1b[C", 2, 1},
        {1, 1, "\x1b[12C", 13, 1},
        {1, 1, "\x1b[123C", 13, 1},  // at most two digits
        {5, 5, "\x1b[A", 5, 4},
        {5, 5, "\x1b[4A", 5, 1},
        {5, 5, "\x1b[5A", 5, 5},
        {5, 24, "\x1b[B", 5, 25},
        {5, 25, "\x1b[B", 5, 25},
        {5, 20, "\x1b[6B", 5, 20},
        {3, 5, "\x1b[2D", 1, 5},
        {3, 5, "\x1b[3D", 3, 5},
        {9, 9, "\x1b[H", 1, 1},
        {9, 9, "\x1b[5;10H", 10, 5},
        {9, 9, "\x1b[;7H", 7, 1},
        {9, 9, "\x1b[12H", 1, 12},
        {9, 9, "\x1b[12;34f", 34, 12},
        {9, 9, "\x1b[30;5H", 9, 9},  // outside the screen: not moved
        {9, 9, "\x1b[5;81H", 9, 9},
    };
    for (const MoveCase& c : cases) {
        consoleGotoXY(door, c.fromColumn, c.fromRow);
        feed(c.bytes);
        EXPECT_EQ(column(), c.column) << &c.bytes[1] << " from " << c.fromColumn << "," << c.fromRow;
        EXPECT_EQ(row(), c.row) << &c.bytes[1] << " from " << c.fromColumn << "," << c.fromRow;
    }
}

TEST_F(AnsiLocal, SaveAndRestoreTheCursor)
{
    consoleGotoXY(door, 30, 12);
    feed("\x1b[u");  // nothing saved yet
    EXPECT_EQ(column(), 30);
    EXPECT_EQ(row(), 12);
    // The text and the moves carry the cursor to column 10, row 6, and must leave the saved
    // position alone.
    feed("\x1b[s\x1b[1;1Hsome text\x1b[5B");
    feed("\x1b[u");
    EXPECT_EQ(column(), 30);
    EXPECT_EQ(row(), 12);
}

TEST_F(AnsiLocal, TabWritesSpacesToTheNextMultipleOfEight)
{
    fillScreen('.', 0x07);
    feed("\t");
    EXPECT_EQ(column(), 8);
    // Seven spaces fill columns 1 to 7 and the cell under the cursor is untouched. A tab from
    // column 8 itself goes on to 16.
    EXPECT_EQ(rowText(1, 1, 8), "       .");
    feed("\t");
    EXPECT_EQ(column(), 16);
    EXPECT_EQ(rowText(1, 1, 16), "               .");
    consoleGotoXY(door, 80, 2);
    feed("\t");  // wraps, then on to column 8
    EXPECT_EQ(row(), 3);
    EXPECT_EQ(column(), 8);
}

TEST_F(AnsiLocal, TabInANarrowWindowWritesOneSpace)
{
    fillScreen('.', 0x07);
    // Five columns never reach a multiple of eight, so writing spaces until one came up would not
    // end.
    consoleWindow(door, 1, 1, 5, 3);
    feed("\t");
    EXPECT_EQ(column(), 2);
    EXPECT_EQ(rowText(1, 1, 6), " .....");
}

TEST_F(AnsiLocal, ClearToEndOfLineIgnoresItsParameters)
{
    fillScreen('.', 0x07);
    consoleGotoXY(door, 41, 2);
    // In standard ANSI a 1 here clears to the start of the line; this interpreter still clears
    // from the cursor rightwards.
    feed("\x1b[1K");
    EXPECT_EQ(rowText(2), std::string(40, '.') + std::string(40, ' '));
    consoleGotoXY(door, 71, 3);
    feed("\x1b[k");
    EXPECT_EQ(rowText(3), std::string(70, '.') + std::string(10, ' '));
    EXPECT_EQ(column(), 71);
}

TEST_F(AnsiLocal, ShiftOutShowsTheSequenceAsTextWithALineEnd)
{
    consoleGotoXY(door, 5, 2);
    feed("\x1b[12;3\x0e");
    // The escape itself is not shown: five collected characters and the shift-out glyph fill
    // columns 5 to 10.
    EXPECT_EQ(rowText(2, 5, 10), "[12;3\x0e");
    EXPECT_EQ(column(), 1);
    EXPECT_EQ(row(), 3);
}

TEST_F(AnsiLocal, AnOverlongSequenceKeepsItsFirstBytesAndDoesNothing)
{
    // The 1 comes too late to be kept, yet the m still closes the sequence. A kept 1 would have
    // changed the colour.
    feed("\x1b[" + std::string(300, ';') + "1m");
    EXPECT_FALSE(door.ansi.inEscape);
    EXPECT_TRUE(door.ansi.sequence.empty());
    EXPECT_EQ(door.console.textAttribute, 0x07);
    feed("ok");
    EXPECT_EQ(rowText(1, 1, 2), "ok");
}

TEST_F(AnsiLocal, ResetForgetsASequenceInProgress)
{
    feed("\x1b[5;1m\x1b[3");
    ansiLocalReset(door);
    EXPECT_FALSE(door.ansi.bold);
    EXPECT_FALSE(door.ansi.blink);
    // Without the reset these bytes would complete ESC[31m and draw nothing.
    feed("1m");
    EXPECT_EQ(rowText(1, 1, 2), "1m");
}

TEST_F(AnsiLocal, TextWritesThroughTheConsoleControls)
{
    feed("ab\r\ncd\bX");
    // The backspace only steps back over the d, and the X then replaces it.
    EXPECT_EQ(rowText(1, 1, 2), "ab");
    EXPECT_EQ(rowText(2, 1, 2), "cX");
    EXPECT_EQ(column(), 3);
}

}  // namespace
