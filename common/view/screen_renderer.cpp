// The diff of video memory against what the terminal shows, as tmux's renderer does it:
// a shadow of the drawn cells, compared cell by cell.
#include "common/view/screen_renderer.h"

#include <algorithm>

namespace host {

std::string statusText(bool scrollLock)
{
    return std::string("Scroll Lock: ") + (scrollLock ? "on " : "off") + "  (Ctrl-L toggles; sysop away when on)";
}

const Frame& ScreenRenderer::render(const pc::VideoState& video, bool scrollLock)
{
    frame_.cells.clear();
    constexpr size_t ROW_BYTES = pc::VideoState::COLUMNS * 2;
    for (int row = 0; row < pc::VideoState::ROWS; ++row) {
        // Most presents change nothing, or a cell or two: a row that is as shown costs one
        // comparison of its bytes.
        const size_t rowStart = static_cast<size_t>(pc::VideoState::cellIndex(0, row));
        if (valid_ && std::equal(video.memory.begin() + rowStart, video.memory.begin() + rowStart + ROW_BYTES,
                                 shown_.begin() + rowStart)) {
            continue;
        }
        for (int column = 0; column < pc::VideoState::COLUMNS; ++column) {
            int index = pc::VideoState::cellIndex(column, row);
            uint8_t character = video.memory[index];
            uint8_t attribute = video.memory[index + 1];
            if (valid_ && shown_[index] == character && shown_[index + 1] == attribute) continue;
            shown_[index] = character;
            shown_[index + 1] = attribute;
            frame_.cells.push_back(
                {static_cast<uint8_t>(column), static_cast<uint8_t>(row), cellLook(character, attribute)});
        }
    }
    frame_.statusChanged = !valid_ || scrollLock != scrollLockShown_;
    frame_.status = frame_.statusChanged ? statusText(scrollLock) : std::string();
    scrollLockShown_ = scrollLock;

    CursorLook cursor{!video.cursorHidden(),
                      static_cast<uint8_t>(std::min<int>(video.cursorColumn, pc::VideoState::COLUMNS - 1)),
                      static_cast<uint8_t>(std::min<int>(video.cursorRow, pc::VideoState::ROWS - 1))};
    frame_.cursorChanged = !valid_ || cursor != cursorShown_ || !frame_.cells.empty() || frame_.statusChanged;
    frame_.cursor = cursor;
    cursorShown_ = cursor;
    valid_ = true;
    return frame_;
}

}  // namespace host
