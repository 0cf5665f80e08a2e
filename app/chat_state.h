// The chat application's own state, held beside the Door by the main line: its configuration,
// taglines and photos, the page, and the panes' cursors.
#pragma once

#include <array>
#include <cstdint>

#include "door/bounded_text.h"
#include "pc/attachments.h"

inline constexpr int TAGLINE_CAPACITY = 100;
inline constexpr int PHOTO_CAPACITY = 100;

struct ChatApp {
    // Configuration (QUENDRIX.CFG).
    BoundedText<255> doorDir;
    BoundedText<255> photoDir;
    BoundedText<255> taglinePath;
    BoundedText<255> uploadProgram;
    BoundedText<255> pageLogPath;
    bool callerMayQuit = false;
    int16_t minReasonLength = 0;
    BoundedText<255> chatGreeting;
    BoundedText<255> shellNotice;

    std::array<BoundedText<80>, TAGLINE_CAPACITY> taglines{};
    uint16_t taglineCount = 0;
    // A photo's name is kept whole even when it does not fit 12 characters of 8.3: a cut
    // name would name a file that does not exist.
    std::array<BoundedText<255>, PHOTO_CAPACITY> photoNames{};
    uint16_t photoCount = 0;

    // The page.
    BoundedText<255> pageReason;
    pc::LocalTime pageTime;  // as logged
    bool sysopAnswered = false;

    // The panes' cursors.
    uint8_t sysopCol = 3;
    uint8_t sysopRow = 13;
    uint8_t callerCol = 42;
    uint8_t callerRow = 12;
};
