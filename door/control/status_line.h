// The sysop's status row (row 25, local only): the caller's name, the door's title and
// node, and the time left; the hot keys F1 to F10; the time accounting and its limit.
#pragma once

#include <cstdint>

struct Door;

struct ElapsedTime {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
};

// Draws the time left (and the name and title part when statusRedraw is set); ends the
// door when no whole minute is left, unless a chat holds the time limit: the row then reads
// 0:00 until the chat ends.
void updateStatusLine(Door& door);
// Around a chat: the time limit waits for its end. At the end of the last chat the status
// line is updated at once, so a time that is used up ends the door through the time limit's
// own end.
void holdTimeLimit(Door& door);
void releaseTimeLimit(Door& door);
// Swaps the status row for the help line and back.
void toggleHelpLine(Door& door);
// Time of day now less the start, across at most one midnight.
ElapsedTime elapsedSince(Door& door, uint16_t startHour, uint16_t startMinute, uint16_t startSecond);
// timeLimit less the whole minutes since the start, plus timeAdjust.
int16_t minutesLeft(Door& door);
// The key an extended key's scan code hands back: F1 to F10 act, everything else gives 0.
uint8_t hotKeyNumber(Door& door, uint8_t scanCode);
// Performs hot key 1..10; 3 after a sysop chat, else 0. F10 ends the door.
uint8_t handleHotKey(Door& door, int number);
