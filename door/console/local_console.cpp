// The local text console on the video memory at B800h, the keyboard BIOS and the speaker.
// The BIOS cursor is the console's only cursor; the window and attribute live in ConsoleState.
#include "door/console/local_console.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr uint8_t BEL = 7;
constexpr uint8_t BS = 8;
constexpr uint8_t TAB = 9;
constexpr int TAB_WIDTH = 8;
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;
constexpr uint8_t BLANK = ' ';
// The PC BIOS beeps at about 896 Hz; a short tone is enough to be heard.
constexpr uint16_t BELL_TONE_HZ = 896;
constexpr uint32_t BELL_LENGTH_MS = 125;

// 0-based absolute cell.
struct Cell {
    int column = 0;
    int row = 0;
};

// The window as 0-based absolute columns and rows, inclusive.
struct Bounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

Bounds window(const Door& door)
{
    const ConsoleState& c = door.console;
    return {c.windowLeft - 1, c.windowTop - 1, c.windowRight - 1, c.windowBottom - 1};
}

// Read inside the window, so nothing is ever written outside it even if the BIOS cursor
// was moved elsewhere.
Cell cursor(Door& door)
{
    const pc::VideoState& video = door.pc.video();
    Bounds w = window(door);
    return {std::clamp<int>(video.cursorColumn, w.left, w.right),
            std::clamp<int>(video.cursorRow, w.top, w.bottom)};
}

void placeCursor(Door& door, Cell at)
{
    pc::VideoState& video = door.pc.video();
    video.cursorColumn = static_cast<uint8_t>(at.column);
    video.cursorRow = static_cast<uint8_t>(at.row);
}

void putCell(Door& door, int column, int row, uint8_t ch)
{
    assert(column >= 0 && column < pc::VideoState::COLUMNS && row >= 0 && row < pc::VideoState::ROWS);
    door.pc.video().setCell(column, row, ch, door.console.textAttribute);
}

void blankRow(Door& door, int row, int fromColumn, int toColumn)
{
    for (int column = fromColumn; column <= toColumn; ++column) putCell(door, column, row, BLANK);
}

void scrollWindowUp(Door& door)
{
    auto& memory = door.pc.video().memory;
    Bounds w = window(door);
    const int rowBytes = (w.right - w.left + 1) * 2;
    for (int row = w.top; row < w.bottom; ++row) {
        auto below = memory.begin() + pc::VideoState::cellIndex(w.left, row + 1);
        std::copy(below, below + rowBytes, memory.begin() + pc::VideoState::cellIndex(w.left, row));
    }
    blankRow(door, w.bottom, w.left, w.right);
}

// Down one row; at the window's bottom the window scrolls instead, when it is drawn on.
Cell lineFeed(Door& door, Cell at, bool draw)
{
    if (at.row < window(door).bottom) {
        ++at.row;
    } else if (draw) {
        scrollWindowUp(door);
    }
    return at;
}

void bell(Door& door)
{
    consoleSound(door, BELL_TONE_HZ);
    consoleDelay(door, BELL_LENGTH_MS);
    consoleNoSound(door);
}

// Where the cursor goes for one byte written at it. Drawn, the byte shows (a bell rings, the
// window scrolls); not drawn, the cursor only moves, as the caller's terminal moves its own
// for the same byte: a Tab goes to the next tab stop.
Cell cursorAfter(Door& door, uint8_t ch, bool draw)
{
    Bounds w = window(door);
    Cell at = cursor(door);
    switch (ch) {
    case BEL:
        if (draw) bell(door);
        return at;
    case BS:
        if (at.column > w.left) --at.column;
        return at;
    case LF:
        return lineFeed(door, at, draw);
    case CR:
        at.column = w.left;
        return at;
    case TAB:
        if (draw) break;
        at.column = std::min((at.column / TAB_WIDTH + 1) * TAB_WIDTH, w.right);
        return at;
    default:
        break;
    }
    if (draw) putCell(door, at.column, at.row, ch);
    if (++at.column > w.right) {
        at.column = w.left;
        at = lineFeed(door, at, draw);
    }
    return at;
}

// INT 16h 01h: the key at the head of the buffer, left there; false when there is none.
bool peekKey(Door& door, uint16_t& code)
{
    pc::Registers regs;
    regs.setAh(0x01);
    door.pc.intr(0x16, regs);
    code = regs.ax;
    return !regs.zero;
}

}  // namespace

void consoleWindow(Door& door, int left, int top, int right, int bottom)
{
    using pc::VideoState;
    if (left < 1 || left > right || right > VideoState::COLUMNS) return;
    if (top < 1 || top > bottom || bottom > VideoState::ROWS) return;
    ConsoleState& c = door.console;
    c.windowLeft = static_cast<uint8_t>(left);
    c.windowTop = static_cast<uint8_t>(top);
    c.windowRight = static_cast<uint8_t>(right);
    c.windowBottom = static_cast<uint8_t>(bottom);
    placeCursor(door, {left - 1, top - 1});
}

void consoleGotoXY(Door& door, int column, int row)
{
    Bounds w = window(door);
    if (column < 1 || row < 1) return;
    Cell at{w.left + column - 1, w.top + row - 1};
    if (at.column > w.right || at.row > w.bottom) return;
    placeCursor(door, at);
}

int consoleWhereX(Door& door) { return cursor(door).column - window(door).left + 1; }

int consoleWhereY(Door& door) { return cursor(door).row - window(door).top + 1; }

void consoleTextColor(Door& door, int colour)
{
    uint8_t& attribute = door.console.textAttribute;
    int blink = colour > 15 ? 0x80 : 0;
    attribute = static_cast<uint8_t>((attribute & 0x70) | (colour & 0x0F) | blink);
}

void consoleTextBackground(Door& door, int colour)
{
    uint8_t& attribute = door.console.textAttribute;
    attribute = static_cast<uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

void consoleWriteChar(Door& door, uint8_t ch) { placeCursor(door, cursorAfter(door, ch, true)); }

void consoleMoveCursor(Door& door, std::string_view text)
{
    for (char ch : text) placeCursor(door, cursorAfter(door, static_cast<uint8_t>(ch), false));
}

void consoleWrite(Door& door, std::string_view text)
{
    for (char ch : text) consoleWriteChar(door, static_cast<uint8_t>(ch));
}

void consoleWriteLine(Door& door, std::string_view text)
{
    consoleWrite(door, text);
    consoleWriteChar(door, CR);
    consoleWriteChar(door, LF);
}

void consoleClearWindow(Door& door)
{
    Bounds w = window(door);
    for (int row = w.top; row <= w.bottom; ++row) blankRow(door, row, w.left, w.right);
    placeCursor(door, {w.left, w.top});
}

void consoleClearToEol(Door& door)
{
    Cell at = cursor(door);
    blankRow(door, at.row, at.column, window(door).right);
    placeCursor(door, at);
}

uint8_t consoleScreenChar(Door& door, int column, int row)
{
    using pc::VideoState;
    if (column < 1 || column > VideoState::COLUMNS || row < 1 || row > VideoState::ROWS) return 0;
    return door.pc.video().character(column - 1, row - 1);
}

uint16_t consoleVideoMode(Door& door)
{
    pc::Registers regs;
    regs.setAh(0x0F);
    door.pc.intr(0x10, regs);
    return regs.al();
}

void consoleSetVideoMode(Door& door, uint16_t mode)
{
    pc::Registers regs;
    regs.setAh(0x00);
    regs.setAl(static_cast<uint8_t>(mode));
    door.pc.intr(0x10, regs);
    consoleWindow(door, 1, 1, pc::VideoState::COLUMNS, pc::VideoState::ROWS);
}

bool consoleKeyPressed(Door& door)
{
    uint16_t code = 0;
    return door.console.scanCodePending || peekKey(door, code);
}

bool consoleExtendedKeyPressed(Door& door)
{
    uint16_t code = 0;
    return !door.console.scanCodePending && peekKey(door, code) && (code & 0xFF) == 0;
}

uint8_t consoleReadKey(Door& door)
{
    ConsoleState& console = door.console;
    if (console.scanCodePending) {
        console.scanCodePending = false;
        return console.pendingScanCode;
    }
    pc::Registers regs;
    regs.setAh(0x00);
    door.pc.intr(0x16, regs);
    console.scanCodePending = regs.al() == 0;
    console.pendingScanCode = regs.ah();
    return regs.al();
}

std::string consoleReadLine(Door& door, size_t maxLength)
{
    std::string line;
    for (;;) {
        uint8_t key = consoleReadKey(door);
        if (key == 0) {
            door.console.scanCodePending = false;  // an extended key is no character of the line
        } else if (key == CR) {
            consoleWriteLine(door, {});
            return line;
        } else if (key == BS) {
            if (line.empty()) continue;
            line.pop_back();
            consoleWrite(door, "\b \b");
        } else if (key >= BLANK && line.size() < maxLength) {
            line.push_back(static_cast<char>(key));
            consoleWriteChar(door, key);
        }
    }
}

void consoleDelay(Door& door, uint32_t ms) { door.pc.delay(ms); }
