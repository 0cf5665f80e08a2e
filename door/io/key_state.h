// The key wait and the keyboard: keys typed ahead, whose key came last, the idle count.
#pragma once

#include <cstdint>

#include "door/bounded_text.h"

struct KeyState {
    BoundedText<255> typeAhead;
    bool lastKeyRemote = false;
    uint8_t deviceLastKey = 0;  // the door text device's
    int16_t idlePasses = 0;
};
