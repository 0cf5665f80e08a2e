// The local ANSI interpreter's parsing state, kept between calls.
#pragma once

#include <cstdint>

#include "door/bounded_text.h"

struct AnsiState {
    bool inEscape = false;
    bool justSawEsc = false;
    BoundedText<255> sequence;
    bool bold = false;
    bool blink = false;
    uint16_t ansiForeground = 0;
    uint16_t savedColumn = 0;
    uint16_t savedRow = 0;
    bool resetSeen = false;
    bool attributeTouched = false;
    bool foregroundGiven = false;
    bool backgroundGiven = false;
};
