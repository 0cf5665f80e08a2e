// The local text console's state: the output window and the colour text is written in.
#pragma once

#include <cstdint>

struct ConsoleState {
    // 1-based, inclusive, as the door sets them.
    uint8_t windowLeft = 1;
    uint8_t windowTop = 1;
    uint8_t windowRight = 80;
    uint8_t windowBottom = 25;
    uint8_t textAttribute = 0x07;
    // The scan code of an extended key whose 0 was already handed out; a key code of 0
    // has a scan code of 0, which is still the key's second half.
    bool scanCodePending = false;
    uint8_t pendingScanCode = 0;
};
