// The page runs a light along the caller's reason on row 17 while the speaker sweeps; the
// first key decides: the sysop's opens the chat, the caller's abandons the page. A console's
// reply shows on row 19 meanwhile; a decline ends the page as unanswered.
#include "app/page.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/app_file.h"
#include "app/chat_state.h"
#include "app/page_rules.h"
#include "app/unanswered.h"
#include "door/console/local_console.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/display_file.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/io/time_of_day.h"

namespace {

constexpr int REASON_ROW = 17;
constexpr int REASON_COLUMN = 4;
constexpr uint16_t REASON_LENGTH = 74;
constexpr int LIGHT_LAST_COLUMN = 77;
constexpr int MESSAGE_ROW = 15;
constexpr int REPLY_ROW = 19;
constexpr uint16_t SWEEP_HIGH_HZ = 10000;
constexpr uint16_t SWEEP_LOW_HZ = 1000;
constexpr uint32_t LIGHT_STEP_MS = 100;
constexpr uint8_t BIOS_DATA_SEGMENT = 0x40;
constexpr uint16_t SHIFT_FLAGS_OFFSET = 0x17;
constexpr uint8_t SCROLL_LOCK_BIT = 0x10;

// Paging messages are for the sysop: the caller's cursor follows, the text stays local.
void showLocal(Door& door, int column, int row, std::string_view text)
{
    gotoXY(door, column, row);
    consoleWriteLine(door, text);
}

// Redraws the character the local screen shows at a reason column, in the current colour. A
// blanked local screen shows nothing: the reason's own character is drawn, so the caller's
// reason stays.
void redrawReasonCell(Door& door, const ChatApp& chat, int column)
{
    const std::string_view reason = chat.pageReason.view();
    const auto index = static_cast<size_t>(column - REASON_COLUMN);
    char shown = static_cast<char>(consoleScreenChar(door, column, REASON_ROW));
    if (door.screen.localScreenOff) shown = index < reason.size() ? reason[index] : ' ';
    writeText(door, std::string_view(&shown, 1));
}

void chirp(Door& door)
{
    for (uint16_t hz = SWEEP_HIGH_HZ; hz >= SWEEP_LOW_HZ; --hz) consoleSound(door, hz);
}

std::string pageLogEntry(const Door& door, const ChatApp& chat, const pc::LocalTime& at)
{
    auto number = [](uint16_t value) { return std::to_string(value); };
    std::string entry = "\r\n";
    entry += "\xDB\xB2\xB1\xB0 QUENDRIx - Version 1.0\r\n";
    entry += "Date: " + number(at.day) + "/" + number(at.month) + "/" + number(at.year) + "\r\n";
    entry += "Time: " + number(at.hour) + ":" + number(at.minute) + ":" + number(at.second) + ".";
    entry += number(at.hundredths) + "\r\n";
    entry += door.caller.firstName.str() + " bothered you about: \r\n";
    entry += chat.pageReason.str() + "\r\n";
    return entry;
}

// The reply on a row of its own, one page row wide, over the one before; a control byte would
// act on the caller's terminal, so it is drawn as a blank.
void showReply(Door& door, std::string_view text)
{
    std::string row(text.substr(0, REASON_LENGTH));
    std::replace_if(row.begin(), row.end(), [](char ch) { return static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F; }, ' ');
    row.resize(REASON_LENGTH, ' ');
    gotoXY(door, REASON_COLUMN, REPLY_ROW);
    setColor(door, 15, 0);
    writeText(door, row);
}

// The sysop's screen says nobody came; what the caller gets is QUENDRIX_UNANSWERED's.
void endUnanswered(Door& door, ChatApp& chat, PageEnd end)
{
    setForeground(door, 8);
    showLocal(door, 28, MESSAGE_ROW, " FACE IT! N0 SYS0P HERE!  ");
    reportCall(door, chat, pc::CallState::PageMissed);
    afterUnanswered(door, chat, end);
}

}  // namespace

std::string callerFullName(const Door& door)
{
    const CallerState& who = door.caller;
    return who.firstName.str() + (who.lastName.empty() ? "" : " " + who.lastName.str());
}

void reportCall(Door& door, const ChatApp& chat, pc::CallState state, std::string_view message)
{
    door.pc.reportCall({door.bbs.nodeNumber, callerFullName(door), state, chat.pageReason.str(), std::string(message)});
}

bool sysopAvailable(Door& door)
{
    return (door.pc.peekb(BIOS_DATA_SEGMENT, SHIFT_FLAGS_OFFSET) & SCROLL_LOCK_BIT) == 0;
}

void logPage(Door& door, ChatApp& chat)
{
    chat.pageTime = dosDateAndTime(door);
    // One write, so two nodes paging at once never interleave their lines.
    AppFile log(door, chat.pageLogPath, pc::FileMode::Append);
    log.write(pageLogEntry(door, chat, chat.pageTime));
}

void pageSysop(Door& door, ChatApp& chat)
{
    reportCall(door, chat, pc::CallState::WaitingForReason);
    displayFile(door, chat.doorDir.str() + "PAGE.ANS");
    gotoXY(door, REASON_COLUMN, REASON_ROW);
    setColor(door, 8, 0);
    chat.pageReason = readLine(door, REASON_LENGTH, false);
    logPage(door, chat);
    chat.sysopAnswered = false;

    if (static_cast<int>(chat.pageReason.size()) < chat.minReasonLength) {
        showLocal(door, 29, MESSAGE_ROW, "THAT IS N0T G00D EN0UGH");
        return;
    }
    if (!pageGoesOut(door, chat)) return;
    gotoXY(door, 29, MESSAGE_ROW);
    if (sysopAvailable(door)) consoleWriteLine(door, "PAGiNG SYS0P, JUST WAiT!");
    if (!sysopAvailable(door)) consoleWriteLine(door, "SYS0P PR0BABLY N0T HERE!");
    reportCall(door, chat, pc::CallState::Paging);

    for (int column = REASON_COLUMN; column <= LIGHT_LAST_COLUMN; ++column) {
        // Either key is left unread: the sysop's becomes his first key in the chat.
        if (consoleKeyPressed(door)) {
            chat.sysopAnswered = true;
            reportCall(door, chat, pc::CallState::InChat);
            return;
        }
        if (keyWaiting(door)) {
            showLocal(door, 23, MESSAGE_ROW, "PAGiNG TERMiNATED AT USER REQUEST!");
            reportCall(door, chat, pc::CallState::PageCalledOff);
            return;
        }
        pc::SysopReply reply;
        if (door.pc.takeSysopReply(reply)) {
            showReply(door, reply.text);
            if (reply.decline) return endUnanswered(door, chat, PageEnd::Declined);
        }
        gotoXY(door, column, REASON_ROW);
        setForeground(door, 10);
        redrawReasonCell(door, chat, column);
        if (sysopAvailable(door)) chirp(door);
        consoleDelay(door, LIGHT_STEP_MS);
        consoleNoSound(door);
        setForeground(door, 2);
        redrawReasonCell(door, chat, column + 1);
        consoleDelay(door, LIGHT_STEP_MS);
        if (column == LIGHT_LAST_COLUMN) return endUnanswered(door, chat, PageEnd::NoAnswer);
    }
}
