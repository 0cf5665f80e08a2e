// The local ANSI interpreter. Its quirks are deliberate and kept: numbers of at most two
// digits, "J" running the colour loop, a stray ESC shown as a glyph that swallows the next
// byte, CR abandoning a sequence, 0Eh showing the sequence as text, moves that would leave
// the 80 x 25 screen not made.
#include "door/console/ansi_local.h"

#include <array>
#include <cassert>

#include "door/console/local_console.h"

namespace {

constexpr uint8_t TAB = 0x09;
constexpr uint8_t FORM_FEED = 0x0C;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t SHIFT_OUT = 0x0E;  // ends a sequence that is then shown as text
constexpr uint8_t ESC = 0x1B;
constexpr std::string_view FINAL_LETTERS = "ABCDHJKfkmsu";

constexpr std::array<uint8_t, 8> ANSI_TO_PC_NORMAL{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<uint8_t, 8> ANSI_TO_PC_BRIGHT{8, 12, 10, 14, 9, 13, 11, 15};
constexpr int BLINK = 128;
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int TAB_STOP = 8;

bool isFinalByte(uint8_t c)
{
    return c == SHIFT_OUT || FINAL_LETTERS.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The sequence's character at 1-based position p ("[" is at 1); nothing past its end.
char at(std::string_view sequence, size_t p) { return p >= 1 && p <= sequence.size() ? sequence[p - 1] : '\0'; }

struct Number {
    int value = 1;
    int digits = 0;
};

// One digit moves p past it; a second digit is taken too but p stays on it.
Number readNumber(std::string_view sequence, size_t& p)
{
    if (!isDigit(at(sequence, p))) return {};
    int value = at(sequence, p) - '0';
    ++p;
    if (!isDigit(at(sequence, p))) return {value, 1};
    return {value * 10 + (at(sequence, p) - '0'), 2};
}

void writeTab(Door& door)
{
    consoleWriteChar(door, ' ');
    // A window narrower than a tab stop has no column that is a multiple of it.
    const ConsoleState& c = door.console;
    if (c.windowRight - c.windowLeft + 1 < TAB_STOP) return;
    while (consoleWhereX(door) % TAB_STOP != 0) consoleWriteChar(door, ' ');
}

void moveCursor(Door& door, std::string_view sequence, char command)
{
    size_t p = 2;
    int n = readNumber(sequence, p).value;
    int column = consoleWhereX(door);
    int row = consoleWhereY(door);
    switch (command) {
    case 'A':
        if (row - n >= 1) consoleGotoXY(door, column, row - n);
        break;
    case 'B':
        if (row + n <= SCREEN_ROWS) consoleGotoXY(door, column, row + n);
        break;
    case 'C':
        if (column + n <= SCREEN_COLUMNS) consoleGotoXY(door, column + n, row);
        break;
    default:  // 'D'
        if (column - n >= 1) consoleGotoXY(door, column - n, row);
        break;
    }
}

void cursorPosition(Door& door, std::string_view sequence)
{
    size_t p = 2;
    Number row = readNumber(sequence, p);
    p += row.digits == 2 ? 2 : 1;
    int column = p < sequence.size() ? readNumber(sequence, p).value : 1;
    consoleGotoXY(door, column, row.value);
}

void applyParameter(Door& door, int n)
{
    AnsiState& a = door.ansi;
    if (n == 0) {
        a.blink = false;
        a.bold = false;
        a.resetSeen = true;
        a.attributeTouched = true;
    } else if (n == 1) {
        a.bold = true;
    } else if (n == 2) {
        consoleClearWindow(door);
        a.attributeTouched = true;
    } else if (n == 5) {
        a.blink = true;
        a.attributeTouched = true;
    } else if (n >= 30 && n <= 37) {
        a.attributeTouched = true;
        a.foregroundGiven = true;
        a.ansiForeground = static_cast<uint16_t>(n - 30);
        int colour = a.bold ? ANSI_TO_PC_BRIGHT[a.ansiForeground] : ANSI_TO_PC_NORMAL[a.ansiForeground];
        consoleTextColor(door, colour + (a.blink ? BLINK : 0));
    } else if (n >= 40 && n <= 47) {
        a.attributeTouched = true;
        consoleTextBackground(door, ANSI_TO_PC_NORMAL[n - 40]);
        a.backgroundGiven = true;
    }
}

// What a reset in the sequence leaves for the colours the sequence did not give.
void finishReset(Door& door)
{
    AnsiState& a = door.ansi;
    if (!a.foregroundGiven && !a.backgroundGiven) {
        consoleTextColor(door, 7);
        consoleTextBackground(door, 0);
        a.ansiForeground = 7;
    }
    if (a.backgroundGiven && !a.foregroundGiven) {
        consoleTextColor(door, 7);
        a.ansiForeground = 7;
    }
    if (a.bold && !a.foregroundGiven) consoleTextColor(door, ANSI_TO_PC_BRIGHT[a.ansiForeground]);
    if (a.blink && !a.foregroundGiven) consoleTextColor(door, ANSI_TO_PC_NORMAL[a.ansiForeground] + BLINK);
    if (a.blink && a.bold && !a.foregroundGiven) consoleTextColor(door, ANSI_TO_PC_BRIGHT[a.ansiForeground] + BLINK);
    if (a.foregroundGiven && !a.backgroundGiven) consoleTextBackground(door, 0);
}

// "m", and "J" too: ESC[2J clears through parameter 2.
void attributeLoop(Door& door, std::string_view sequence)
{
    size_t p = 2;
    do {
        if (isDigit(at(sequence, p))) applyParameter(door, readNumber(sequence, p).value);
        ++p;
    } while (p < sequence.size());

    AnsiState& a = door.ansi;
    if (a.resetSeen) finishReset(door);
    if (!a.attributeTouched) consoleTextColor(door, ANSI_TO_PC_BRIGHT[a.ansiForeground]);
    if (a.bold && !a.foregroundGiven) consoleTextColor(door, ANSI_TO_PC_BRIGHT[a.ansiForeground]);
    a.resetSeen = false;
    a.attributeTouched = false;
    a.foregroundGiven = false;
    a.backgroundGiven = false;
}

void execute(Door& door, std::string_view sequence)
{
    assert(!sequence.empty());
    AnsiState& a = door.ansi;
    char command = sequence.back();
    switch (command) {
    case 'K':
    case 'k':
        consoleClearToEol(door);
        break;
    case 's':
        a.savedColumn = static_cast<uint16_t>(consoleWhereX(door));
        a.savedRow = static_cast<uint16_t>(consoleWhereY(door));
        break;
    case 'u':
        consoleGotoXY(door, a.savedColumn, a.savedRow);
        break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        moveCursor(door, sequence, command);
        break;
    case 'H':
    case 'f':
        cursorPosition(door, sequence);
        break;
    case 'm':
    case 'J':
        attributeLoop(door, sequence);
        break;
    case static_cast<char>(SHIFT_OUT):
        consoleWriteLine(door, sequence);
        break;
    default:  // a full buffer lost its final byte: nothing to do
        break;
    }
}

}  // namespace

void ansiLocalChar(Door& door, uint8_t c)
{
    AnsiState& a = door.ansi;
    if (c == FORM_FEED) {
        consoleClearWindow(door);
        return;
    }
    if (c == TAB) {
        writeTab(door);
        return;
    }
    if (c == ESC) {
        a.inEscape = true;
        a.justSawEsc = true;
        return;
    }
    if (!a.inEscape) {
        consoleWriteChar(door, c);
        return;
    }
    if (a.justSawEsc && c != '[') {
        a.blink = false;
        a.bold = false;
        a.inEscape = false;
        a.sequence.clear();
        consoleWriteChar(door, ESC);
        return;
    }
    a.justSawEsc = false;
    a.sequence.push_back(static_cast<char>(c));  // dropped when the buffer is full
    if (c == CR) {
        a.inEscape = false;
        a.sequence.clear();
    } else if (isFinalByte(c)) {
        a.inEscape = false;
        execute(door, a.sequence);
        a.sequence.clear();
    }
}

void ansiLocalText(Door& door, std::string_view s)
{
    for (char c : s) ansiLocalChar(door, static_cast<uint8_t>(c));
}

void ansiLocalReset(Door& door)
{
    AnsiState& a = door.ansi;
    a.inEscape = false;
    a.sequence.clear();
    a.bold = false;
    a.blink = false;
}
