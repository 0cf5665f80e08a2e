// The local console on the video memory: window, cursor, colour, controls, wrap, scroll,
// clearing, reading cells, keys and line input.
#include "door/console/local_console.h"

#include <gmock/gmock.h>

#include <initializer_list>
#include <vector>

#include "tests/door/console/console_fixture.h"

namespace {

using LocalConsole = ConsoleFixture;

TEST_F(LocalConsole, WritesInTheCurrentAttributeAndKeepsTheBiosCursorInStep)
{
    consoleTextColor(door, 14);
    consoleTextBackground(door, 1);
    consoleGotoXY(door, 10, 3);
    consoleWrite(door, "Hi");
    EXPECT_EQ(rowText(3, 10, 11), "Hi");
    EXPECT_EQ(attributeAt(10, 3), 0x1E);
    EXPECT_EQ(attributeAt(11, 3), 0x1E);
    EXPECT_EQ(consoleWhereX(door), 12);
    EXPECT_EQ(consoleWhereY(door), 3);
    EXPECT_EQ(video().cursorColumn, 11);
    EXPECT_EQ(video().cursorRow, 2);
}

struct ColourCase {
    std::vector<int> foregrounds;
    std::vector<int> backgrounds;  // applied after the foregrounds
    uint8_t attribute;
};

TEST_F(LocalConsole, ColoursMakeTheAttribute)
{
    const ColourCase cases[] = {
        {{5}, {}, 0x05},
        {{128 + 4}, {}, 0x84},
        {{16 + 4}, {}, 0x84},         // the blinking colours of the door's colour numbers
        {{128 + 4, 3}, {}, 0x03},     // 0-15 clears blink
        {{128 + 12}, {6}, 0xEC},      // background keeps colour and blink
        {{}, {7, 2}, 0x27},
        {{15}, {1}, 0x1F},
    };
    for (const ColourCase& c : cases) {
        door.console.textAttribute = 0x07;
        for (int colour : c.foregrounds) consoleTextColor(door, colour);
        for (int colour : c.backgrounds) consoleTextBackground(door, colour);
        EXPECT_EQ(door.console.textAttribute, c.attribute) << int(c.attribute);
    }
}

TEST_F(LocalConsole, EveryByteButTheFourControlsIsDrawnAsItsGlyph)
{
    std::vector<uint8_t> drawn;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != 7 && byte != 8 && byte != 10 && byte != 13) drawn.push_back(static_cast<uint8_t>(byte));
    }
    for (uint8_t byte : drawn) consoleWriteChar(door, byte);
    for (size_t i = 0; i < drawn.size(); ++i) {
        int column = static_cast<int>(i % 80) + 1;
        int row = static_cast<int>(i / 80) + 1;
        ASSERT_EQ(consoleScreenChar(door, column, row), drawn[i]) << "byte " << int(drawn[i]);
    }
    EXPECT_EQ(consoleWhereX(door), static_cast<int>(drawn.size() % 80) + 1);
    EXPECT_EQ(consoleWhereY(door), static_cast<int>(drawn.size() / 80) + 1);
}

TEST_F(LocalConsole, ControlsMoveInsideTheWindow)
{
    fillScreen('.', 0x07);
    consoleWindow(door, 11, 5, 30, 10);
    consoleGotoXY(door, 4, 2);
    consoleWriteChar(door, 8);
    EXPECT_EQ(consoleWhereX(door), 3);
    consoleWrite(door, "\b\b\b\b");  // stops at the window's left edge
    EXPECT_EQ(consoleWhereX(door), 1);
    consoleGotoXY(door, 7, 2);
    consoleWriteChar(door, 10);  // down, same column
    EXPECT_EQ(consoleWhereX(door), 7);
    EXPECT_EQ(consoleWhereY(door), 3);
    consoleWriteChar(door, 13);
    EXPECT_EQ(consoleWhereX(door), 1);
    EXPECT_EQ(consoleWhereY(door), 3);
    EXPECT_EQ(video().cursorColumn, 10);
    EXPECT_EQ(video().cursorRow, 6);
    EXPECT_EQ(rowText(7), std::string(80, '.'));  // controls draw nothing
}

TEST_F(LocalConsole, WrapsAtTheWindowsRightEdgeAndScrollsOnlyTheWindow)
{
    fillScreen('.', 0x07);
    consoleWindow(door, 11, 5, 20, 7);  // 10 columns, 3 rows
    consoleTextBackground(door, 4);
    consoleWrite(door, "0123456789abcdefghijABCDEFGHIJ");
    // The last cell was written: the window scrolled and the cursor is on its blank bottom row.
    EXPECT_EQ(rowText(5, 11, 20), "abcdefghij");
    EXPECT_EQ(rowText(6, 11, 20), "ABCDEFGHIJ");
    EXPECT_EQ(rowText(7, 11, 20), std::string(10, ' '));
    EXPECT_EQ(attributeAt(11, 7), 0x47);
    EXPECT_EQ(consoleWhereX(door), 1);
    EXPECT_EQ(consoleWhereY(door), 3);
    EXPECT_EQ(rowText(4), std::string(80, '.'));
    EXPECT_EQ(rowText(8), std::string(80, '.'));
    EXPECT_EQ(rowText(5, 1, 10), std::string(10, '.'));
    EXPECT_EQ(rowText(5, 21, 80), std::string(60, '.'));
    consoleWriteLine(door, "xy");  // LF at the bottom scrolls too
    EXPECT_EQ(rowText(5, 11, 20), "ABCDEFGHIJ");
    EXPECT_EQ(rowText(6, 11, 20), "xy        ");
    EXPECT_EQ(consoleWhereY(door), 3);
}

TEST_F(LocalConsole, WindowHomesTheCursorAndBadWindowsAreIgnored)
{
    consoleWindow(door, 5, 3, 60, 20);
    EXPECT_EQ(consoleWhereX(door), 1);
    EXPECT_EQ(consoleWhereY(door), 1);
    EXPECT_EQ(video().cursorColumn, 4);
    EXPECT_EQ(video().cursorRow, 2);
    const int bad[][4] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {30, 1, 29, 25}, {1, 9, 80, 8}};
    for (const auto& w : bad) {
        consoleWindow(door, w[0], w[1], w[2], w[3]);
        EXPECT_EQ(door.console.windowLeft, 5);
        EXPECT_EQ(door.console.windowTop, 3);
        EXPECT_EQ(door.console.windowRight, 60);
        EXPECT_EQ(door.console.windowBottom, 20);
    }
}

TEST_F(LocalConsole, GotoInsideTheWindowOnly)
{
    consoleWindow(door, 5, 3, 60, 20);  // 56 x 18
    consoleGotoXY(door, 10, 4);
    const int outside[][2] = {{0, 4}, {57, 4}, {10, 0}, {10, 19}, {-3, -3}};
    for (const auto& at : outside) {
        consoleGotoXY(door, at[0], at[1]);
        EXPECT_EQ(consoleWhereX(door), 10);
        EXPECT_EQ(consoleWhereY(door), 4);
    }
    consoleGotoXY(door, 56, 18);
    EXPECT_EQ(consoleWhereX(door), 56);
    EXPECT_EQ(consoleWhereY(door), 18);
    EXPECT_EQ(video().cursorColumn, 59);
    EXPECT_EQ(video().cursorRow, 19);
}

TEST_F(LocalConsole, ClearingStaysInsideTheWindow)
{
    fillScreen('.', 0x07);
    consoleWindow(door, 11, 5, 20, 7);
    consoleTextBackground(door, 1);
    consoleGotoXY(door, 4, 2);
    consoleClearToEol(door);
    EXPECT_EQ(rowText(6), std::string(13, '.') + std::string(7, ' ') + std::string(60, '.'));
    EXPECT_EQ(attributeAt(14, 6), 0x17);
    EXPECT_EQ(attributeAt(13, 6), 0x07);
    EXPECT_EQ(consoleWhereX(door), 4);
    EXPECT_EQ(consoleWhereY(door), 2);

    consoleGotoXY(door, 5, 3);
    consoleClearWindow(door);
    for (int row = 5; row <= 7; ++row) {
        EXPECT_EQ(rowText(row), std::string(10, '.') + std::string(10, ' ') + std::string(60, '.'));
        EXPECT_EQ(attributeAt(20, row), 0x17);
    }
    EXPECT_EQ(rowText(4), std::string(80, '.'));
    EXPECT_EQ(rowText(8), std::string(80, '.'));
    EXPECT_EQ(consoleWhereX(door), 1);
    EXPECT_EQ(consoleWhereY(door), 1);
}

TEST_F(LocalConsole, ScreenCharReadsAbsoluteCells)
{
    video().setCell(79, 24, 'Z', 0x07);
    video().setCell(0, 0, 'A', 0x07);
    consoleWindow(door, 20, 10, 30, 12);  // the window does not matter
    EXPECT_EQ(consoleScreenChar(door, 80, 25), 'Z');
    EXPECT_EQ(consoleScreenChar(door, 1, 1), 'A');
    EXPECT_EQ(consoleScreenChar(door, 0, 1), 0);
    EXPECT_EQ(consoleScreenChar(door, 81, 1), 0);
    EXPECT_EQ(consoleScreenChar(door, 1, 26), 0);
}

// Records the tones the speaker plays.
class ToneView : public pc::View {
public:
    void present(const pc::VideoState&, bool) override {}
    void readKeys(pc::Keyboard&) override {}
    pc::WaitHandle waitHandle() const override { return {}; }
    void tone(uint16_t hz) override { tones.push_back(hz); }
    void stepAside() override {}
    void comeBack() override {}
    void restore() override {}
    std::vector<uint16_t> tones;
};

TEST_F(LocalConsole, BellSoundsTheSpeakerBrieflyAndDrawsNothing)
{
    ToneView view;
    machine.pc.attachView(&view);
    fillScreen('.', 0x07);
    uint64_t beforeUs = machine.clock.nowUs();
    consoleWriteChar(door, 7);
    machine.pc.serviceAttachments();  // the view hears the speaker at present time
    machine.pc.attachView(nullptr);
    ASSERT_EQ(view.tones.size(), 2u);
    EXPECT_GT(view.tones[0], 0);
    EXPECT_EQ(view.tones[1], 0);
    uint64_t tookUs = machine.clock.nowUs() - beforeUs;
    EXPECT_GE(tookUs, 50'000u);
    EXPECT_LE(tookUs, 500'000u);
    EXPECT_EQ(rowText(1), std::string(80, '.'));
    EXPECT_EQ(consoleWhereX(door), 1);
}

TEST_F(LocalConsole, ExtendedKeysReadAsZeroThenTheScanCode)
{
    EXPECT_FALSE(consoleKeyPressed(door));
    machine.pc.keyboard().push(0x1E61);  // a
    machine.pc.keyboard().push(0x3B00);  // F1
    EXPECT_TRUE(consoleKeyPressed(door));
    EXPECT_EQ(consoleReadKey(door), 'a');
    EXPECT_EQ(consoleReadKey(door), 0);
    EXPECT_TRUE(consoleKeyPressed(door));  // the scan code is still to come
    EXPECT_EQ(consoleReadKey(door), 0x3B);
    EXPECT_FALSE(consoleKeyPressed(door));
}

// A code of 0 is an extended key whose scan code is 0: its second half is there at once and
// the next key stays the next key, so no read waits in the BIOS for a key that may never come.
TEST_F(LocalConsole, ACodeOfZeroReadsAsZeroTwice)
{
    machine.pc.keyboard().push(0x0000);
    machine.pc.keyboard().push(0x1E61);  // a
    EXPECT_EQ(consoleReadKey(door), 0);
    EXPECT_TRUE(consoleKeyPressed(door));
    EXPECT_FALSE(consoleExtendedKeyPressed(door)) << "the scan code is no new key";
    EXPECT_EQ(consoleReadKey(door), 0);
    EXPECT_EQ(consoleReadKey(door), 'a');
    EXPECT_FALSE(consoleKeyPressed(door));
}

TEST_F(LocalConsole, ReadLineEchoesAndEdits)
{
    fillScreen('.', 0x07);
    // Backspace on an empty line, letters, Backspace, an extended key, a control key, Enter.
    for (uint16_t key : std::initializer_list<uint16_t>{0x0E08, 0x1E61, 0x3062, 0x2E63, 0x0E08, 0x4800, 0x011B, 0x1C0D}) machine.pc.keyboard().push(key);
    consoleGotoXY(door, 1, 5);
    EXPECT_EQ(consoleReadLine(door, 255), "ab");
    EXPECT_EQ(rowText(5, 1, 4), "ab .");
    EXPECT_EQ(consoleWhereX(door), 1);
    EXPECT_EQ(consoleWhereY(door), 6);
    EXPECT_TRUE(machine.pc.keyboard().empty());
}

TEST_F(LocalConsole, ReadLineKeepsAtMostMaxLength)
{
    fillScreen('.', 0x07);
    for (uint16_t key : std::initializer_list<uint16_t>{0x1E61, 0x3062, 0x2E63, 0x2064, 0x1C0D}) machine.pc.keyboard().push(key);
    EXPECT_EQ(consoleReadLine(door, 2), "ab");
    EXPECT_EQ(rowText(1, 1, 3), "ab.");
}

TEST_F(LocalConsole, SettingTheVideoModeGivesTheWindowTheWholeScreen)
{
    EXPECT_EQ(consoleVideoMode(door), 3);
    consoleWindow(door, 5, 5, 20, 20);
    consoleSetVideoMode(door, 7);
    EXPECT_EQ(consoleVideoMode(door), 7);
    EXPECT_EQ(door.console.windowLeft, 1);
    EXPECT_EQ(door.console.windowTop, 1);
    EXPECT_EQ(door.console.windowRight, 80);
    EXPECT_EQ(door.console.windowBottom, 25);
}

}  // namespace
