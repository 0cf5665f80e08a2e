// Video adapter detection and the local cursor's shape, asked of the video BIOS every time.
#pragma once

#include <cstdint>

#include "door/door.h"

// Video adapter types.
inline constexpr uint8_t ADAPTER_MONO = 0;        // no EGA or better, monochrome start-up mode
inline constexpr uint8_t ADAPTER_CGA = 1;         // no EGA or better, any other start-up mode
inline constexpr uint8_t ADAPTER_EGA_MONO = 2;    // EGA or better on a monochrome display
inline constexpr uint8_t ADAPTER_EGA_COLOUR = 3;  // EGA or better on a colour display

uint8_t detectVideoAdapter(Door& door);
// Scan lines per character cell.
uint16_t characterHeight(Door& door);
void hideCursor(Door& door);
// Visible, as an underline on the two lowest scan lines of the cell.
void showCursor(Door& door);
