// Cell looks: every byte is a glyph (never a control), colours in the terminal's order.
#include "common/view/cell_look.h"

#include <array>

#include "common/view/cp437.h"

namespace host {
namespace {
// PC colour -> ANSI colour: blue 1 <-> 4, cyan 3 <-> 6; green, magenta, black and grey stay.
constexpr std::array<uint8_t, 8> PC_TO_ANSI{0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

CellLook cellLook(uint8_t character, uint8_t attribute)
{
    return CellLook{cp437ToUnicode(character), static_cast<uint8_t>(attribute & 0x0F),
                    static_cast<uint8_t>((attribute >> 4) & 0x07), (attribute & 0x80) != 0};
}

uint8_t ansiColour(uint8_t pcColour)
{
    return static_cast<uint8_t>(PC_TO_ANSI[pcColour & 0x07] | (pcColour & 0x08));
}

EightColourStyle eightColourStyle(const CellLook& look)
{
    uint8_t foreground = ansiColour(look.foreground);
    return EightColourStyle{static_cast<uint8_t>(foreground & 0x07), ansiColour(look.background),
                            (foreground & 0x08) != 0};
}

}  // namespace host
