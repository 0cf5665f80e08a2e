// The local text console: a window on the PC's colour text screen with a cursor and a text
// attribute, the local keyboard and the speaker. Columns and rows count from 1; the cursor
// is the BIOS cursor, so the sysop's view always shows it where the console writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"

// Sets the output window (absolute, inclusive) and homes the cursor in it; a window that
// does not fit on the 80 x 25 screen is ignored.
void consoleWindow(Door& door, int left, int top, int right, int bottom);
// Moves the cursor inside the window (window-relative); a position outside it is ignored.
void consoleGotoXY(Door& door, int column, int row);
// The cursor, window-relative.
int consoleWhereX(Door& door);
int consoleWhereY(Door& door);

// 0-15 sets the colour and clears blink; 16 and above set colour & 15 with blink (128+c and
// 16+c both mean blinking c).
void consoleTextColor(Door& door, int colour);
// 0-7; foreground and blink stay.
void consoleTextBackground(Door& door, int colour);

// Writes at the cursor in the current attribute. BEL, BS, LF and CR are controls; every
// other byte is drawn as its glyph. Wraps at the window's right edge, scrolls at its bottom.
void consoleWriteChar(Door& door, uint8_t ch);
void consoleWrite(Door& door, std::string_view text);
// The text, then CR LF.
void consoleWriteLine(Door& door, std::string_view text);
// Moves the cursor as writing the text would, drawing nothing, for a blanked screen whose
// cursor must follow the caller's: CR, LF, Backspace and Tab move it as the caller's terminal
// does, the window never scrolls.
void consoleMoveCursor(Door& door, std::string_view text);
// Blanks the window in the current attribute and homes the cursor.
void consoleClearWindow(Door& door);
// Blanks from the cursor to the window's right edge; the cursor stays.
void consoleClearToEol(Door& door);
// The character shown at an absolute cell; 0 outside the screen.
uint8_t consoleScreenChar(Door& door, int column, int row);

// INT 10h 0Fh and 00h. Setting a mode also gives the window the whole screen again.
uint16_t consoleVideoMode(Door& door);
void consoleSetVideoMode(Door& door, uint16_t mode);

// INT 16h. An extended key reads as 0, then its scan code on the next call.
bool consoleKeyPressed(Door& door);
// The next key waiting is an extended key (consoleReadKey would read its 0); takes nothing.
bool consoleExtendedKeyPressed(Door& door);
uint8_t consoleReadKey(Door& door);
// A line typed at the local keyboard, echoed: Backspace takes back the last character,
// Enter ends the line (and writes a line end). Keeps at most maxLength characters;
// control keys and extended keys are not taken.
std::string consoleReadLine(Door& door, size_t maxLength);

// Inline, as the machine's speaker is: the page's sweep sets thousands of tones in a row.
inline void consoleSound(Door& door, uint16_t hz) { door.pc.sound(hz); }
inline void consoleNoSound(Door& door) { door.pc.noSound(); }
void consoleDelay(Door& door, uint32_t ms);
