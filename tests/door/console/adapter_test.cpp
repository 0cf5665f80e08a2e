// Adapter detection and the cursor's scan lines, as the video BIOS reports them.
#include "door/console/adapter.h"

#include "tests/door/console/console_fixture.h"

namespace {

using Adapter = ConsoleFixture;

// Sets the test PC up as one display adapter after another and checks the type, character height
// and cursor lines the door derives from it. showCursor works the shape out from the current
// height, which the second test changes between two calls.
struct AdapterCase {
    pc::AdapterKind kind;
    uint8_t fontHeight;  // reported by INT 10h 1130h, used only on EGA and VGA
    uint8_t type;
    uint16_t height;
    uint8_t firstLine;
    uint8_t lastLine;
};

TEST_F(Adapter, CursorIsAnUnderlineOnTheCellsTwoLowestScanLines)
{
    // The Mono and CGA rows report a font of 16 yet must give heights 14 and 8, so the reported
    // figure may not leak into them.
    const AdapterCase cases[] = {
        {pc::AdapterKind::Mono, 16, ADAPTER_MONO, 14, 12, 13},
        {pc::AdapterKind::Cga, 16, ADAPTER_CGA, 8, 6, 7},
        {pc::AdapterKind::EgaMono, 14, ADAPTER_EGA_MONO, 14, 12, 13},
        {pc::AdapterKind::VgaColour, 16, ADAPTER_EGA_COLOUR, 16, 14, 15},
    };
    for (const AdapterCase& c : cases) {
        machine.pc.setAdapter(c.kind);
        machine.pc.setCharacterHeight(c.fontHeight);
        EXPECT_EQ(detectVideoAdapter(door), c.type);
        EXPECT_EQ(characterHeight(door), c.height);
        hideCursor(door);
        EXPECT_TRUE(video().cursorHidden());
        showCursor(door);
        EXPECT_FALSE(video().cursorHidden());
        EXPECT_EQ(video().cursorStart, c.firstLine) << int(c.type);
        EXPECT_EQ(video().cursorEnd, c.lastLine) << int(c.type);
    }
}

TEST_F(Adapter, EveryShowAsksForTheFontAgain)
{
    showCursor(door);
    EXPECT_EQ(video().cursorStart, 14);
    EXPECT_EQ(video().cursorEnd, 15);
    // No detection call follows, so showCursor itself has to pick up the new height.
    machine.pc.setCharacterHeight(8);
    showCursor(door);
    EXPECT_EQ(video().cursorStart, 6);
    EXPECT_EQ(video().cursorEnd, 7);
}

}  // namespace
