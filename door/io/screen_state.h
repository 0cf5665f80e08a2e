// The colours text is sent in, and the local screen's settings.
#pragma once

#include <cstdint>

struct ScreenState {
    uint16_t savedVideoMode = 0;
    bool localScreenOff = false;
    bool localColour = true;
    bool ansiLocal = false;
    uint8_t currentForeground = 7;  // 0..31
    uint8_t currentBackground = 0;  // 0..7
    uint8_t defaultForeground = 7;
    uint8_t defaultBackground = 0;
    uint16_t localForeground = 0;
    uint16_t localBackground = 0;
};
