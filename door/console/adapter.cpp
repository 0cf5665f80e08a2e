// Adapter detection through INT 10h 12h (the EGA configuration request) and INT 11h, the font
// height through INT 10h 1130h, the cursor shape through INT 10h 01h.
#include "door/console/adapter.h"

namespace {

constexpr uint8_t VIDEO_BIOS = 0x10;
constexpr uint8_t EQUIPMENT_LIST = 0x11;
constexpr uint16_t EGA_INFORMATION = 0x0010;  // BL = 10h; an EGA BIOS changes BX
constexpr uint8_t INITIAL_MODE_MONO = 3;      // equipment-list bits 4-5: 80 x 25 monochrome
constexpr uint16_t MONO_CELL_LINES = 14;
constexpr uint16_t CGA_CELL_LINES = 8;
constexpr uint8_t NO_CURSOR = 0x20;  // bit 5 of the start line

pc::Registers egaInformation(Door& door)
{
    pc::Registers regs;
    regs.setAh(0x12);
    regs.bx = EGA_INFORMATION;
    door.pc.intr(VIDEO_BIOS, regs);
    return regs;
}

void setCursorType(Door& door, uint8_t startLine, uint8_t endLine)
{
    pc::Registers regs;
    regs.setAh(0x01);
    regs.setCh(startLine);
    regs.setCl(endLine);
    door.pc.intr(VIDEO_BIOS, regs);
}

}  // namespace

uint8_t detectVideoAdapter(Door& door)
{
    if (egaInformation(door).bx != EGA_INFORMATION) {
        return egaInformation(door).bh() == 0 ? ADAPTER_EGA_COLOUR : ADAPTER_EGA_MONO;
    }
    pc::Registers regs;
    door.pc.intr(EQUIPMENT_LIST, regs);
    uint8_t initialMode = (regs.al() >> 4) & 0x03;
    return initialMode == INITIAL_MODE_MONO ? ADAPTER_MONO : ADAPTER_CGA;
}

uint16_t characterHeight(Door& door)
{
    switch (detectVideoAdapter(door)) {
    case ADAPTER_MONO:
        return MONO_CELL_LINES;
    case ADAPTER_CGA:
        return CGA_CELL_LINES;
    default: {
        pc::Registers regs;
        regs.ax = 0x1130;
        regs.bx = 0;
        door.pc.intr(VIDEO_BIOS, regs);
        return regs.cx;
    }
    }
}

void hideCursor(Door& door) { setCursorType(door, NO_CURSOR, 0); }

void showCursor(Door& door)
{
    uint16_t height = characterHeight(door);
    setCursorType(door, static_cast<uint8_t>(height - 2), static_cast<uint8_t>(height - 1));
}
