// From the PC's video memory to what a terminal must change: the cells that differ from what
// it shows, the view's own status row, the cursor. Knows no terminal library, so any front
// end that draws these cells (the curses screen, a remote viewer) shares it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/view/cell_look.h"
#include "pc/video.h"

namespace host {

struct CellChange {
    uint8_t column = 0;  // 0-based
    uint8_t row = 0;
    CellLook look;
};

struct CursorLook {
    bool visible = true;
    uint8_t column = 0;  // 0-based, inside the 80 x 25 cells
    uint8_t row = 0;
    bool operator==(const CursorLook&) const = default;
};

struct Frame {
    std::vector<CellChange> cells;  // row by row, left to right
    bool statusChanged = false;
    std::string status;             // the view's own row, when changed
    bool cursorChanged = false;
    CursorLook cursor;

    bool empty() const { return cells.empty() && !statusChanged && !cursorChanged; }
};

// The view's own row below the screen.
std::string statusText(bool scrollLock);

class ScreenRenderer {
public:
    // What changed since the last frame (everything, after invalidate). The frame stays
    // valid until the next call.
    const Frame& render(const pc::VideoState& video, bool scrollLock);
    // The terminal no longer shows what was drawn (a resize, a child used it).
    void invalidate() { valid_ = false; }

private:
    Frame frame_;
    std::array<uint8_t, pc::VideoState::COLUMNS * pc::VideoState::ROWS * 2> shown_{};
    bool scrollLockShown_ = false;
    CursorLook cursorShown_;
    bool valid_ = false;
};

}  // namespace host
