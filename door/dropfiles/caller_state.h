// The caller, as the drop file (or the local logon) tells of him.
#pragma once

#include <cstdint>

#include "door/bounded_text.h"

// What the caller's terminal shows (displayLevel): also the highest of the display files'
// extensions that displayFile tries.
inline constexpr uint8_t DISPLAY_PLAIN_TEXT = 1;
inline constexpr uint8_t DISPLAY_ASC = 2;  // the level whose display files end in ".ASC"
inline constexpr uint8_t DISPLAY_ANSI = 3;
inline constexpr uint8_t DISPLAY_MUS = 4;  // the level whose display files end in ".MUS"
inline constexpr uint8_t DISPLAY_RIP = 5;

struct CallerState {
    BoundedText<30> firstName;
    BoundedText<30> lastName;
    uint16_t securityLevel = 0;
    int16_t timeLimit = 0;
    int32_t dropFileBaud = 0;  // 0 = local
    uint8_t displayLevel = 0;  // a DISPLAY_ level once the drop file is read
    bool inputField = false;
};
