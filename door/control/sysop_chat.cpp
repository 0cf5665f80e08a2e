// Sysop chat mode. The chat area is two halves, rows 19-21 and 22-24; entering a half
// clears it. The local cursor stands for both sides' cursor.
#include "door/control/sysop_chat.h"

#include <cstdint>
#include <string_view>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/bounded_text.h"
#include "door/io/colour.h"
#include "door/io/key_input.h"
#include "door/io/output.h"

namespace {

constexpr std::string_view HEADER = " The SYSOP wants to chat with you.       [ESC] to exit.";
constexpr std::string_view PROMPT = "\xAF";  // »
constexpr uint8_t SYSOP_COLOUR = 11;
constexpr uint8_t CALLER_COLOUR = 14;
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESCAPE = 27;
constexpr int FIRST_ROW = 19;
constexpr int LOWER_HALF_ROW = 22;
constexpr int LAST_ROW = 24;
constexpr int WRAP_COLUMN = 75;

void enterKey(Door& door, uint8_t key, int& breakColumn, BoundedText<255>& word)
{
    writeText(door, std::string_view(reinterpret_cast<const char*>(&key), 1));
    if (key == KEY_BACKSPACE) {
        writeText(door, " \b");
        if (!word.empty()) word.truncate(word.size() - 1);
    } else if (key == KEY_ENTER) {
        if (consoleWhereY(door) == LAST_ROW) {
            chatLineBreak(door, false);
        } else {
            writeText(door, "\n");  // the echoed CR is already back at column 1
            if (consoleWhereY(door) == LOWER_HALF_ROW) chatLineBreak(door, false);
            writeText(door, PROMPT);
        }
        breakColumn = 0;
        word.clear();
    } else if (key == ' ') {
        breakColumn = consoleWhereX(door);
        word.clear();
    } else {
        word.push_back(static_cast<char>(key));
    }

    if (consoleWhereX(door) <= WRAP_COLUMN) return;
    if (breakColumn == 0) {
        chatLineBreak(door, true);
        return;
    }
    // Counted once, before the erasing moves the cursor.
    for (int erase = consoleWhereX(door) - breakColumn; erase > 0; --erase) writeText(door, "\b \b");
    chatLineBreak(door, true);
    writeText(door, word);
    // The carried word opens the new line, which has no blank yet.
    breakColumn = 0;
}

}  // namespace

void clearRows(Door& door, int column, int firstRow, int lastRow)
{
    for (int row = firstRow; row <= lastRow; ++row) {
        gotoXY(door, column, row);
        clearToEol(door);
    }
}

void chatLineBreak(Door& door, bool carry)
{
    if (consoleWhereY(door) == LAST_ROW) {
        // Back to the top half; its first row overwrites the header bar.
        clearRows(door, 1, FIRST_ROW, LOWER_HALF_ROW - 1);
        gotoXY(door, 1, FIRST_ROW);
        writeText(door, PROMPT);
    } else if (carry) {
        writeLine(door, "");
    }
    if (consoleWhereY(door) == LOWER_HALF_ROW) {
        clearRows(door, 1, LOWER_HALF_ROW, LAST_ROW);
        gotoXY(door, 1, LOWER_HALF_ROW);
    }
}

void sysopChat(Door& door)
{
    gotoXY(door, 1, FIRST_ROW);
    setColor(door, 0, 6);
    writeText(door, HEADER);
    clearToEol(door);
    setColor(door, 7, 0);
    clearRows(door, 1, FIRST_ROW + 1, LAST_ROW);
    gotoXY(door, 1, FIRST_ROW + 1);
    writeText(door, PROMPT);
    setForeground(door, SYSOP_COLOUR);

    bool lastSideRemote = false;
    int breakColumn = 0;
    BoundedText<255> word;
    uint8_t key = 0;
    do {
        key = readKey(door);
        if (door.keys.lastKeyRemote != lastSideRemote) {
            setForeground(door, door.keys.lastKeyRemote ? CALLER_COLOUR : SYSOP_COLOUR);
            lastSideRemote = door.keys.lastKeyRemote;
        }
        enterKey(door, key, breakColumn, word);
    } while (key != KEY_ESCAPE);

    setColor(door, 7, 0);
    clearRows(door, 1, FIRST_ROW, LAST_ROW);
}
