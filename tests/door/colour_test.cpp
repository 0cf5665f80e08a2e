// Colour control: the SGR sequences the caller receives from each colour change, and the
// local console's attribute.
#include "door/io/colour.h"

#include <functional>
#include <string>

#include "door/console/local_console.h"
#include "door/io/output.h"
#include "tests/support/door_fixture.h"

namespace {

using Colour = DoorFixture;

struct ColourCase {
    const char* name;
    uint8_t foreground;  // in force before
    uint8_t background;
    std::function<void(Door&)> change;
    const char* sent;
    uint8_t foregroundAfter;
    uint8_t backgroundAfter;
};

TEST_F(Colour, EachChangeSendsTheShortestSequence)
{
    const ColourCase cases[] = {
        {"bold from plain", 7, 0, [](Door& d) { setColor(d, 11, 0); }, "\x1b[1;36m", 11, 0},
        {"plain from bold resets", 11, 0, [](Door& d) { setColor(d, 3, 0); }, "\x1b[0;36m", 3, 0},
        {"dark grey", 3, 0, [](Door& d) { setColor(d, 8, 0); }, "\x1b[1;30m", 8, 0},
        {"grey on black is a reset", 8, 0, [](Door& d) { setForeground(d, 7); }, "\x1b[0m", 7, 0},
        {"both change", 7, 1, [](Door& d) { setColor(d, 15, 0); }, "\x1b[1;37;40m", 15, 0},
        {"reset keeps a background", 15, 0, [](Door& d) { setColor(d, 7, 1); }, "\x1b[0;37;44m", 7, 1},
        {"background alone", 15, 0, [](Door& d) { setBackground(d, 1); }, "\x1b[44m", 15, 1},
        {"white from grey needs no background", 7, 0, [](Door& d) { setColor(d, 15, 0); }, "\x1b[1;37m", 15, 0},
        {"foreground out of range", 7, 0, [](Door& d) { setForeground(d, 32); }, "", 7, 0},
        {"background out of range", 7, 0, [](Door& d) { setBackground(d, 8); }, "", 7, 0},
        {"colour out of range", 7, 0, [](Door& d) { setColor(d, 7, 8); }, "", 7, 0},
        {"the colour in force", 14, 1, [](Door& d) { setColor(d, 14, 1); }, "", 14, 1},
        {"a reset carries the background", 15, 1, [](Door& d) { setForeground(d, 3); }, "\x1b[0;36;44m", 3, 1},
        {"blink from plain", 7, 0, [](Door& d) { setForeground(d, 20); }, "\x1b[5;31m", 20, 0},
        {"bold blink from blink adds bold", 20, 0, [](Door& d) { setForeground(d, 28); }, "\x1b[1;31m", 28, 0},
        {"bold blink from bold adds blink", 12, 0, [](Door& d) { setForeground(d, 28); }, "\x1b[5;31m", 28, 0},
        {"bold from bold blink resets", 28, 2, [](Door& d) { setForeground(d, 12); }, "\x1b[0;1;31;42m", 12, 2},
        {"blink from bold blink resets", 28, 0, [](Door& d) { setForeground(d, 20); }, "\x1b[0;5;31m", 20, 0},
        {"blink from bold resets", 9, 0, [](Door& d) { setForeground(d, 17); }, "\x1b[0;5;34m", 17, 0},
        {"black background under grey is a reset", 7, 1, [](Door& d) { setBackground(d, 0); }, "\x1b[0m", 7, 0},
        {"both change, no reset, black sent", 15, 1, [](Door& d) { setColor(d, 10, 0); }, "\x1b[32;40m", 10, 0},
        {"both change, reset covers black", 15, 1, [](Door& d) { setColor(d, 2, 0); }, "\x1b[0;32m", 2, 0},
        {"both change to grey on black", 15, 1, [](Door& d) { setColor(d, 7, 0); }, "\x1b[0m", 7, 0},
        {"both change with bold blink", 7, 1, [](Door& d) { setColor(d, 31, 3); }, "\x1b[1;5;37;46m", 31, 3},
    };
    for (const ColourCase& c : cases) {
        door.screen.currentForeground = c.foreground;
        door.screen.currentBackground = c.background;
        sent();
        c.change(door);
        EXPECT_EQ(sent(), c.sent) << c.name;
        EXPECT_EQ(door.screen.currentForeground, c.foregroundAfter) << c.name;
        EXPECT_EQ(door.screen.currentBackground, c.backgroundAfter) << c.name;
    }
}

TEST_F(Colour, TheLocalConsoleTakesTheColour)
{
    setColor(door, 14, 1);
    consoleWrite(door, "a");
    setForeground(door, 20);  // blinking red
    consoleWrite(door, "b");
    EXPECT_EQ(attributeAt(1, 1), 0x1E);
    EXPECT_EQ(attributeAt(2, 1), 0x94);
    EXPECT_EQ(door.screen.localForeground, 20);
    EXPECT_EQ(door.screen.localBackground, 1);
}

TEST_F(Colour, ColourIsUnchangedWhereItMustNotGo)
{
    // MONO: the numbers are recorded, the console keeps its colour.
    door.screen.localColour = false;
    setLocalForeground(door, 14);
    consoleWrite(door, "a");
    EXPECT_EQ(attributeAt(1, 1), 0x07);
    EXPECT_EQ(door.screen.localForeground, 14);

    // A blanked local screen: the caller still gets the sequence.
    door.screen.localColour = true;
    door.screen.localScreenOff = true;
    setColor(door, 12, 2);
    EXPECT_EQ(sent(), "\x1b[1;31;42m");
    EXPECT_EQ(door.screen.localForeground, 14);
    EXPECT_EQ(door.screen.localBackground, 0);
}

TEST_F(Colour, LocalOnlyStillRecordsTheColourForLaterChanges)
{
    door.port.localOnly = true;
    setForeground(door, 15);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(door.screen.currentForeground, 15);
    door.port.localOnly = false;
    setForeground(door, 3);  // computed against 15: a reset
    EXPECT_EQ(sent(), "\x1b[0;36m");
}

}  // namespace
