// The status line on the local screen's last row, its hot keys, and the time accounting it
// shows.
#pragma once

#include <cstdint>

#include "door/bounded_text.h"

// Rows of the local screen; the status line is the last.
inline constexpr uint8_t SCREEN_ROWS = 25;

struct StatusState {
    BoundedText<60> doorTitle{"Another Zorbel 7.0 Door Game"};
    bool statusLineOn = true;
    uint8_t statusForeground = 7;
    uint8_t statusBackground = 1;
    bool helpLineShown = false;
    bool statusRedraw = true;
    bool sysopChatActive = false;  // F2's line chat runs: a second F2 is refused

    // When the door started, and the minutes the sysop's hot keys gave or took.
    uint16_t startHour = 0;
    uint16_t startMinute = 0;
    uint16_t startSecond = 0;
    int16_t timeAdjust = 0;
    // Chats running now (the split-screen chat, the sysop's line chat inside it): while one
    // runs the sysop is there and decides, so a time limit that runs out waits for its end.
    uint8_t chatsHoldingTimeLimit = 0;
};
