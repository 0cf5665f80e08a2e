// The renderer: cell looks (glyphs, colours, blink) and drawing only what changed.
#include "common/view/screen_renderer.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <clocale>

namespace {

using host::CellLook;

// The low four bits of the attribute are the foreground, the next three the background and the top
// bit the blink. So 8Ch is colour 12 on 0, blinking, and F0h has background 7, not 15, because its
// top bit is no part of the colour.
TEST(CellLook, AttributeBitsGiveColoursAndBlink)
{
    struct Case {
        uint8_t attribute;
        uint8_t foreground;
        uint8_t background;
        bool blink;
    };
    for (const Case& c : {Case{0x07, 7, 0, false}, Case{0x1E, 14, 1, false}, Case{0x4F, 15, 4, false},
                          Case{0x8C, 12, 0, true}, Case{0xF0, 0, 7, true}, Case{0x70, 0, 7, false}}) {
        CellLook look = host::cellLook('A', c.attribute);
        EXPECT_EQ(look.foreground, c.foreground) << int(c.attribute);
        EXPECT_EQ(look.background, c.background) << int(c.attribute);
        EXPECT_EQ(look.blink, c.blink) << int(c.attribute);
    }
}

TEST(CellLook, EveryByteIsAOneColumnGlyphNeverAControl)
{
    // wcwidth goes by the process's LC_CTYPE; in the plain C locale it would give -1 for the
    // glyphs outside ASCII.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = host::cellLook(static_cast<uint8_t>(byte), 0x07).glyph;
        EXPECT_FALSE(glyph < 0x20 || glyph == 0x7F || (glyph >= 0x80 && glyph < 0xA0)) << byte;
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(glyph)), 1) << byte;
    }
}

TEST(CellLook, PcColoursInTerminalOrder)
{
    // PC: black blue green cyan red magenta brown grey; ANSI: black red green yellow blue magenta cyan white.
    const uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so those two bits swap
    // while green and the bright bit stay: 1 becomes 4, and 14 (1110b) becomes 11 (1011b).
    for (uint8_t pc = 0; pc < 16; ++pc) EXPECT_EQ(host::ansiColour(pc), expected[pc]) << int(pc);

    // With eight colours the bright bit turns into bold: 1Eh has foreground 14, ANSI 11, which is
    // 3 with bold, and background 1, which is 4. Foreground 6 is the same 3 without bold.
    host::EightColourStyle yellowOnBlue = host::eightColourStyle(host::cellLook('x', 0x1E));
    EXPECT_EQ(yellowOnBlue.foreground, 3);
    EXPECT_EQ(yellowOnBlue.background, 4);
    EXPECT_TRUE(yellowOnBlue.bold);
    EXPECT_FALSE(host::eightColourStyle(host::cellLook('x', 0x06)).bold);
}

class Renderer : public ::testing::Test {
protected:
    // Each test gets a new pair, so its first render has no earlier frame to compare with.
    pc::VideoState video;
    host::ScreenRenderer renderer;
};

TEST_F(Renderer, FirstFrameDrawsEverythingThenOnlyChanges)
{
    // render returns a reference, so each frame is checked before render is called again.
    const host::Frame& first = renderer.render(video, false);
    EXPECT_EQ(first.cells.size(), 80u * 25u);
    EXPECT_TRUE(first.statusChanged);
    EXPECT_EQ(first.status, "Scroll Lock: off  (Ctrl-L toggles; sysop away when on)");

    EXPECT_TRUE(renderer.render(video, false).empty());

    // The lower cell is set first, yet the frame lists the upper one first: cells come in screen
    // order, not in the order they were written.
    video.setCell(79, 24, 0xB0, 0x1E);
    video.setCell(3, 2, 'Q', 0x07);
    const host::Frame& changed = renderer.render(video, false);
    ASSERT_EQ(changed.cells.size(), 2u);
    EXPECT_EQ(changed.cells[0].column, 3);
    EXPECT_EQ(changed.cells[0].row, 2);
    EXPECT_EQ(changed.cells[0].look.glyph, U'Q');
    EXPECT_EQ(changed.cells[1].column, 79);
    EXPECT_EQ(changed.cells[1].row, 24);
    EXPECT_EQ(changed.cells[1].look.glyph, U'░');
    EXPECT_EQ(changed.cells[1].look.foreground, 14);
    EXPECT_FALSE(changed.statusChanged);

    video.setCell(0, 0, 0, 0x17);  // same character, new attribute
    // One cell and not three, as the two changes before were taken up by the render that reported
    // them.
    EXPECT_EQ(renderer.render(video, false).cells.size(), 1u);
}

TEST_F(Renderer, StatusAndCursorFollowTheirState)
{
    // Draws the "off" status first, so that the change seen next comes from the flag alone.
    renderer.render(video, false);
    const host::Frame& on = renderer.render(video, true);
    EXPECT_TRUE(on.statusChanged);
    // "on" is followed by one more space than "off", which keeps both texts the same length and
    // the rest of the line in place.
    EXPECT_EQ(on.status, "Scroll Lock: on   (Ctrl-L toggles; sysop away when on)");

    // Bit 20h of the cursor's start line hides it on a PC; its position is still reported.
    video.cursorStart = 0x20;
    video.cursorColumn = 10;
    video.cursorRow = 5;
    const host::Frame& hidden = renderer.render(video, true);
    EXPECT_TRUE(hidden.cursorChanged);
    EXPECT_EQ(hidden.cursor, (host::CursorLook{false, 10, 5}));

    video.cursorColumn = 200;  // out of range: kept on the screen
    EXPECT_EQ(renderer.render(video, true).cursor.column, 79);
}

TEST_F(Renderer, InvalidateRedrawsAll)
{
    renderer.render(video, false);
    // Without this the next frame would be empty, since neither the screen nor the Scroll Lock
    // flag has changed.
    renderer.invalidate();
    const host::Frame& again = renderer.render(video, false);
    EXPECT_EQ(again.cells.size(), 80u * 25u);
    EXPECT_TRUE(again.statusChanged);
}

}  // namespace
