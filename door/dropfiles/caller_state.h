// The caller, as the drop file (or the local logon) tells of him.
#pragma once

#include <cstdint>

#include "door/io/bounded_text.h"

struct CallerState {
    BoundedText<30> firstName;
    BoundedText<30> lastName;
    uint16_t securityLevel = 0;
    int16_t timeLimit = 0;
    int32_t dropFileBaud = 0;  // 0 = local
    uint8_t displayLevel = 0;  // 1 plain, 2 .ASC, 3 ANSI, 4 .MUS, 5 RIP
    bool inputField = false;
};
