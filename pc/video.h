// The colour text screen at B800h and the BIOS's view of it (mode, cursor position and type).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

// What INT 10h 12h/1130h and INT 11h report; VGA colour unless a test picks another.
enum class AdapterKind : uint8_t { Mono, Cga, EgaMono, VgaColour };

struct VideoState {
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 25;
    static constexpr uint16_t SEGMENT = 0xB800;

    // Character and attribute byte of each cell, row by row, as at B800:0000.
    std::array<uint8_t, COLUMNS * ROWS * 2> memory{};
    uint8_t mode = 3;
    // 0-based, as INT 10h 02h/03h give them.
    uint8_t cursorColumn = 0;
    uint8_t cursorRow = 0;
    // Scan lines of the cursor (INT 10h 01h); bit 5 of the start line hides it.
    uint8_t cursorStart = 6;
    uint8_t cursorEnd = 7;

    bool cursorHidden() const { return (cursorStart & 0x20) != 0; }
    uint8_t character(int column, int row) const { return memory[cellIndex(column, row)]; }
    uint8_t attribute(int column, int row) const { return memory[cellIndex(column, row) + 1]; }
    void setCell(int column, int row, uint8_t ch, uint8_t attr)
    {
        memory[cellIndex(column, row)] = ch;
        memory[cellIndex(column, row) + 1] = attr;
    }
    // Blanks in grey on black, as the BIOS leaves the screen after a mode set.
    void clear()
    {
        for (size_t i = 0; i < memory.size(); i += 2) {
            memory[i] = ' ';
            memory[i + 1] = 0x07;
        }
    }
    // 0-based column and row.
    static int cellIndex(int column, int row) { return (row * COLUMNS + column) * 2; }
};

}  // namespace pc
