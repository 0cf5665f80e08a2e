// Status line, hot keys and time accounting. The row is drawn outside the output window,
// so every drawing opens the window to the whole screen and puts it, the colours and the
// cursor back afterwards.
#include "door/control/status_line.h"

#include <string>
#include <string_view>

#include "door/console/adapter.h"
#include "door/console/local_console.h"
#include "door/control/door_end.h"
#include "door/control/sysop_chat.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/display_file.h"
#include "door/io/output.h"
#include "door/serial/port.h"
#include "pc/registers.h"

namespace {

constexpr std::string_view HELP_LINE = " F1=Help Toggel \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";
constexpr int TIME_COLUMN = 74;
constexpr uint8_t SCAN_F1 = 59;
constexpr uint8_t SCAN_F10 = 68;
constexpr int16_t HOT_KEY_MINUTES = 5;

struct SavedScreen {
    int column = 1;
    int row = 1;
    uint16_t foreground = 0;
    uint16_t background = 0;
};

SavedScreen beginStatusDrawing(Door& door)
{
    SavedScreen saved{consoleWhereX(door), consoleWhereY(door), door.screen.localForeground, door.screen.localBackground};
    hideCursor(door);
    consoleWindow(door, 1, 1, 80, SCREEN_ROWS);
    setLocalForeground(door, door.status.statusForeground);
    setLocalBackground(door, door.status.statusBackground);
    return saved;
}

void endStatusDrawing(Door& door, const SavedScreen& saved)
{
    setLocalForeground(door, static_cast<uint8_t>(saved.foreground));
    setLocalBackground(door, static_cast<uint8_t>(saved.background));
    consoleWindow(door, 1, 1, 80, SCREEN_ROWS - 1);
    consoleGotoXY(door, saved.column, saved.row);
    if (!door.screen.localScreenOff) showCursor(door);
}

void drawNameAndTitle(Door& door)
{
    consoleGotoXY(door, 1, SCREEN_ROWS);
    consoleClearToEol(door);
    consoleWrite(door, door.caller.firstName.str() + " " + door.caller.lastName.str());
    std::string title = door.status.doorTitle.str() + " - Node " + std::to_string(door.bbs.nodeNumber);
    consoleGotoXY(door, 40 - static_cast<int>(title.size() / 2), SCREEN_ROWS);
    consoleWrite(door, title);
}

std::string timeText(int32_t minutes, int32_t seconds)
{
    return std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

}  // namespace

ElapsedTime elapsedSince(Door& door, uint16_t startHour, uint16_t startMinute, uint16_t startSecond)
{
    pc::Registers regs;
    regs.setAh(0x2C);  // DOS get time
    door.pc.intr(0x21, regs);
    int32_t hour = regs.ch();
    if (hour < startHour) hour += 24;  // the door may run across one midnight
    int32_t d = (hour * 3600 + regs.cl() * 60 + regs.dh()) - (startHour * 3600 + startMinute * 60 + startSecond);
    ElapsedTime elapsed;
    elapsed.hours = d >= 3600 ? d / 3600 : 0;
    d -= (d / 3600) * 3600;
    elapsed.minutes = d >= 60 ? d / 60 : 0;
    d -= (d / 60) * 60;
    elapsed.seconds = d;
    return elapsed;
}

int16_t minutesLeft(Door& door)
{
    ElapsedTime elapsed = elapsedSince(door, door.status.startHour, door.status.startMinute, door.status.startSecond);
    return static_cast<int16_t>(door.caller.timeLimit - (elapsed.hours * 60 + elapsed.minutes) + door.status.timeAdjust);
}

void updateStatusLine(Door& door)
{
    SavedScreen saved = beginStatusDrawing(door);
    if (door.status.statusRedraw) {
        drawNameAndTitle(door);
        door.status.statusRedraw = false;
    }
    ElapsedTime elapsed = elapsedSince(door, door.status.startHour, door.status.startMinute, door.status.startSecond);
    const bool timeUsedUp = minutesLeft(door) < 1;
    if (timeUsedUp && door.status.chatsHoldingTimeLimit == 0) {
        showCursor(door);
        // The update may run inside a send that waits for a full line.
        SendsWithoutWait ending(door);
        timeLimitEnd(door);
    }
    // The seconds run from 60 down to 1, so a fresh minute shows one less and 60.
    int32_t minutesShown = door.caller.timeLimit - 1 + door.status.timeAdjust - (elapsed.hours * 60 + elapsed.minutes);
    int32_t secondsShown = 60 - elapsed.seconds;
    consoleGotoXY(door, TIME_COLUMN, SCREEN_ROWS);
    consoleClearToEol(door);
    consoleGotoXY(door, TIME_COLUMN, SCREEN_ROWS);
    consoleWrite(door, timeUsedUp ? timeText(0, 0) : timeText(minutesShown, secondsShown));
    endStatusDrawing(door, saved);
}

void holdTimeLimit(Door& door) { ++door.status.chatsHoldingTimeLimit; }

void releaseTimeLimit(Door& door)
{
    if (--door.status.chatsHoldingTimeLimit == 0 && door.status.statusLineOn) updateStatusLine(door);
}

void toggleHelpLine(Door& door)
{
    SavedScreen saved = beginStatusDrawing(door);
    consoleGotoXY(door, 1, SCREEN_ROWS);
    consoleClearToEol(door);
    consoleWrite(door, HELP_LINE);
    endStatusDrawing(door, saved);
    if (!door.status.helpLineShown) {
        door.status.helpLineShown = true;
    } else {
        door.status.statusRedraw = true;
        door.status.helpLineShown = false;
    }
}

uint8_t hotKeyNumber(Door& door, uint8_t scanCode)
{
    if (scanCode < SCAN_F1 || scanCode > SCAN_F10) return 0;
    return handleHotKey(door, scanCode - SCAN_F1 + 1);
}

uint8_t handleHotKey(Door& door, int number)
{
    // A hot key may come inside a send that waits for a full line: what the eject and the
    // sysop chat send must not wait behind it. It may come between two bytes of a screen
    // file too: what they draw locally is the door's own text, not the file's ANSI.
    SendsWithoutWait acting(door);
    AnsiLocalScope ownText(door, false);
    switch (number) {
    case 1:
        toggleHelpLine(door);
        return 0;
    case 2:
        if (door.status.sysopChatActive) return 0;
        door.status.sysopChatActive = true;
        holdTimeLimit(door);
        sysopChat(door);
        door.status.sysopChatActive = false;
        releaseTimeLimit(door);
        return 3;
    case 7:
        door.status.timeAdjust = static_cast<int16_t>(door.status.timeAdjust + HOT_KEY_MINUTES);
        return 0;
    case 8:
        door.status.timeAdjust = static_cast<int16_t>(door.status.timeAdjust - HOT_KEY_MINUTES);
        return 0;
    case 10:
        ejectCaller(door);
        endProgram(door, 0);
    default:
        return 0;
    }
}
