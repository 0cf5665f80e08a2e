// How one cell of the PC's text screen looks on a terminal: its glyph and its colours.
#pragma once

#include <cstdint>

namespace host {

struct CellLook {
    char32_t glyph = U' ';
    uint8_t foreground = 7;  // PC colour 0-15
    uint8_t background = 0;  // PC colour 0-7
    bool blink = false;
};

// The attribute byte: foreground in bits 0-3 (bit 3 bright), background in bits 4-6,
// bit 7 blink.
CellLook cellLook(uint8_t character, uint8_t attribute);

// A terminal's colour numbers follow ANSI order (red before blue), the PC's do not.
uint8_t ansiColour(uint8_t pcColour);  // 0-15 in, 0-15 out (bright stays +8)

// What a terminal with only 8 colours can show: the bright half of the foreground as bold.
struct EightColourStyle {
    uint8_t foreground = 7;  // ANSI 0-7
    uint8_t background = 0;  // ANSI 0-7
    bool bold = false;
};
EightColourStyle eightColourStyle(const CellLook& look);

}  // namespace host
