// Word wrap, scrolling and the command slash are all found by reading the local screen back,
// so what the sysop sees is what the panes hold.
#include "app/chat.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "app/chat_state.h"
#include "app/commands.h"
#include "door/console/local_console.h"
#include "door/control/status_line.h"
#include "door/door.h"
#include "door/io/display_file.h"
#include "door/io/key_input.h"
#include "door/io/output.h"

namespace {

constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_END = 255;
constexpr int TAB_WIDTH = 8;
constexpr char BLANK = ' ';
constexpr char COMMAND_SLASH = '/';

// A pane's columns and its cursor, worked on as plain numbers and stored back afterwards.
struct Pane {
    int left = 0;
    int right = 0;
    int column = 0;
    int row = 0;
};

Pane loadPane(const ChatApp& chat, PaneSide side)
{
    if (side == PaneSide::Sysop) return {SYSOP_PANE_LEFT, SYSOP_PANE_RIGHT, chat.sysopCol, chat.sysopRow};
    return {CALLER_PANE_LEFT, CALLER_PANE_RIGHT, chat.callerCol, chat.callerRow};
}

void storePane(ChatApp& chat, PaneSide side, const Pane& pane)
{
    uint8_t& column = side == PaneSide::Sysop ? chat.sysopCol : chat.callerCol;
    uint8_t& row = side == PaneSide::Sysop ? chat.sysopRow : chat.callerRow;
    column = static_cast<uint8_t>(pane.column);
    row = static_cast<uint8_t>(pane.row);
}

char shownAt(Door& door, int column, int row) { return static_cast<char>(consoleScreenChar(door, column, row)); }

void writeCharAt(Door& door, int column, int row, char ch) { writeAt(door, column, row, std::string_view(&ch, 1)); }

// Rows move up by one, re-sent to the caller as they stand on the local screen.
void scrollPane(Door& door, Pane& pane)
{
    for (int row = PANE_TOP_ROW; row < PANE_BOTTOM_ROW; ++row) {
        std::string text;
        for (int column = pane.left; column <= pane.right; ++column) text.push_back(shownAt(door, column, row + 1));
        gotoXY(door, pane.left, row);
        writeLine(door, text);
    }
    gotoXY(door, pane.left, PANE_BOTTOM_ROW);
    writeLine(door, std::string(static_cast<size_t>(pane.right - pane.left + 1), BLANK));
    pane.row = PANE_BOTTOM_ROW;
}

// Moves the last word of the row above onto the cursor's row. The search starts at the
// column before the last, so a blank there carries at least the last column's character.
void carryWord(Door& door, Pane& pane)
{
    int above = pane.row - 1;
    for (int i = pane.right; i >= pane.left + 2; --i) {
        if (shownAt(door, i - 1, above) != BLANK) continue;
        for (int j = i; j <= pane.right; ++j) {
            writeCharAt(door, pane.column, pane.row, shownAt(door, j, above));
            ++pane.column;
            writeCharAt(door, j, above, BLANK);
        }
        break;
    }
    gotoXY(door, pane.column, pane.row);
}

void newRow(Door& door, Pane& pane, int column)
{
    ++pane.row;
    pane.column = column;
    if (pane.row > PANE_BOTTOM_ROW) scrollPane(door, pane);
}

void typePrintable(Door& door, Pane& pane, uint8_t key)
{
    if (pane.column >= pane.left && pane.column <= pane.right) {
        writeCharAt(door, pane.column, pane.row, static_cast<char>(key));
        ++pane.column;
    }
    if (pane.column > pane.right && shownAt(door, pane.right, pane.row) == BLANK) newRow(door, pane, pane.left);
    if (pane.column > pane.right) {
        newRow(door, pane, pane.left);
        carryWord(door, pane);
    }
}

void typeTab(Door& door, Pane& pane)
{
    pane.column += TAB_WIDTH;
    if (pane.column > pane.right) {
        ++pane.row;
        pane.column = pane.left - 1;
    }
    if (pane.row > PANE_BOTTOM_ROW) scrollPane(door, pane);
    carryWord(door, pane);
}

// The command text is read from the row; blanks and control codes are left out.
std::string readCommand(Door& door, const Pane& pane)
{
    BoundedText<80> command;
    for (int column = pane.left + 1; column <= pane.right; ++column) {
        char shown = shownAt(door, column, pane.row);
        if (static_cast<uint8_t>(shown) > 32) command.push_back(shown);
    }
    return command.str();
}

// True when the row was a command line, whose text is then the command, for the command table.
bool typeEnter(Door& door, Pane& pane, std::string& command)
{
    if (shownAt(door, pane.left, pane.row) != COMMAND_SLASH) {
        newRow(door, pane, pane.left - 1);
        carryWord(door, pane);
    }
    if (shownAt(door, pane.left, pane.row) != COMMAND_SLASH) return false;
    command = readCommand(door, pane);
    newRow(door, pane, pane.left - 1);
    carryWord(door, pane);
    return true;
}

void typeBackspace(Door& door, Pane& pane)
{
    --pane.column;
    if (pane.column < pane.left && pane.row > PANE_TOP_ROW) {
        --pane.row;
        pane.column = pane.right;
        if (shownAt(door, pane.right, pane.row) == BLANK) {
            // Just after the row's last character, or its first column when it is empty.
            pane.column = pane.left;
            for (int i = pane.right; i >= pane.left + 1; --i) {
                if (shownAt(door, i - 1, pane.row) != BLANK) {
                    pane.column = i;
                    break;
                }
            }
        }
    }
    pane.column = std::max(pane.column, pane.left);
    pane.row = std::max(pane.row, PANE_TOP_ROW);
    writeCharAt(door, pane.column, pane.row, BLANK);
    gotoXY(door, pane.column, pane.row);
}

// The sysop's key for his pane, read raw: no hot keys here, and an extended key is no
// character, so it types nothing (0) instead of its scan code.
uint8_t readSysopPaneKey(Door& door)
{
    uint8_t key = consoleReadKey(door);
    if (key == 0) consoleReadKey(door);
    return key;
}

// The last key 255 ends the chat and the program, without sign-off.
[[noreturn]] void endOnKey255(Door& door)
{
    endChat(door);
    endProgram(door, 0);
}

}  // namespace

void homeChatPanes(ChatApp& chat)
{
    chat.sysopCol = SYSOP_PANE_LEFT;
    chat.sysopRow = PANE_TOP_ROW + 1;
    chat.callerCol = CALLER_PANE_LEFT;
    chat.callerRow = PANE_TOP_ROW;
}

void openChatScreen(Door& door, ChatApp& chat)
{
    homeChatPanes(chat);
    displayFile(door, chat.doorDir.str() + "CHAT.ANS");
    showPhoto(door, chat);
    showTagline(door, chat);
    writeAt(door, SYSOP_PANE_LEFT, PANE_TOP_ROW, chat.chatGreeting);
    gotoXY(door, chat.sysopCol, chat.sysopRow);
}

void openChatScreenKeepingKeys(Door& door, ChatApp& chat)
{
    std::string sysopKeys;
    while (consoleKeyPressed(door)) sysopKeys.push_back(static_cast<char>(readSysopPaneKey(door)));
    // The caller's key that ended the wait after an upload is his, too.
    std::string callerKeys;
    uint8_t byte = 0;
    while (!door.port.localOnly && readRemoteKey(door, byte)) {
        if (byte != 1 && byte != 14) callerKeys.push_back(static_cast<char>(byte));  // as readKey drops them
    }
    openChatScreen(door, chat);
    for (auto [side, keys] : {std::pair{PaneSide::Sysop, &sysopKeys}, std::pair{PaneSide::Caller, &callerKeys}}) {
        for (char key : *keys) {
            handlePaneKey(door, chat, side, static_cast<uint8_t>(key));
            if (static_cast<uint8_t>(key) == KEY_END) endOnKey255(door);
        }
    }
}

void handlePaneKey(Door& door, ChatApp& chat, PaneSide side, uint8_t key)
{
    Pane pane = loadPane(chat, side);
    std::string command;
    bool isCommand = false;
    if (key >= 32) typePrintable(door, pane, key);
    if (key == KEY_TAB) typeTab(door, pane);
    if (key == KEY_ENTER) isCommand = typeEnter(door, pane, command);
    if (key == KEY_BACKSPACE) typeBackspace(door, pane);
    storePane(chat, side, pane);
    if (isCommand) runChatCommand(door, chat, side, command);
}

void beginChat(Door& door) { holdTimeLimit(door); }

void endChat(Door& door) { releaseTimeLimit(door); }

void chatLoop(Door& door, ChatApp& chat)
{
    for (;;) {
        waitUntilKeyWaiting(door);
        uint8_t chatKey = 0;
        if (consoleKeyPressed(door)) {
            chatKey = readSysopPaneKey(door);
            handlePaneKey(door, chat, PaneSide::Sysop, chatKey);
        }
        if (keyWaiting(door) && !consoleKeyPressed(door)) {
            chatKey = readKey(door);
            handlePaneKey(door, chat, PaneSide::Caller, chatKey);
        }
        if (chatKey == KEY_END) endOnKey255(door);
    }
}
