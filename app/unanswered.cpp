// The caller's side of a page that ends without the sysop: told in plain words, and with
// QUENDRIX_UNANSWERED=message asked for a message, which is kept in the door directory and
// handed to the sysop's side (and with it to the page alert).
#include "app/unanswered.h"

#include <string>

#include "app/chat_state.h"
#include "app/page.h"
#include "door/console/local_console.h"
#include "door/io/error_report.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/dos_text_file.h"
#include "door/io/key_input.h"
#include "door/io/output.h"

namespace {

constexpr int WORD_COLUMN = 4;
constexpr int WORD_FIRST_ROW = 3;

std::string twoDigits(unsigned value) { return (value < 10 ? "0" : "") + std::to_string(value); }

void keepMessage(Door& door, const ChatApp& chat, const std::vector<std::string>& lines)
{
    const std::string path = chat.doorDir.str() + std::string(MESSAGE_FILE);
    DosTextFile file(door, path, pc::FileMode::AppendOrCreate);
    // The message still reaches the sysop's side; only the file lacks it.
    if (!file.isOpen() || !file.write(messageRecord(door, chat, lines))) {
        writeErrorLine(door, "cannot keep the caller's message in " + path + ": DOS error " +
                                 std::to_string(file.lastError()));
    }
}

}  // namespace

void tellCaller(Door& door, std::string_view line, bool first)
{
    if (first) {
        clearScreen(door);
        gotoXY(door, WORD_COLUMN, WORD_FIRST_ROW);
    }
    setColor(door, 7, 0);
    writeLine(door, line);
    writeText(door, std::string(WORD_COLUMN - 1, ' '));
}

void letCallerRead(Door& door) { consoleDelay(door, WORD_READING_MS); }

std::vector<std::string> readMessage(Door& door)
{
    std::vector<std::string> lines;
    while (lines.size() < MESSAGE_LINES) {
        setColor(door, 15, 0);
        std::string line = readLine(door, MESSAGE_LINE_LENGTH, false);
        writeText(door, std::string(WORD_COLUMN - 1, ' '));
        if (line.empty()) break;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string messageRecord(const Door& door, const ChatApp& chat, const std::vector<std::string>& lines)
{
    const pc::LocalTime& at = chat.pageTime;
    std::string record = "\r\n" + std::to_string(at.year) + "-" + twoDigits(at.month) + "-" + twoDigits(at.day) + " " +
                         twoDigits(at.hour) + ":" + twoDigits(at.minute) + ":" + twoDigits(at.second);
    record += "  node " + std::to_string(door.bbs.nodeNumber) + "  " + callerFullName(door) + "\r\n";
    record += "Reason: " + chat.pageReason.str() + "\r\n";
    for (const std::string& line : lines) record += "  " + line + "\r\n";
    return record;
}

void afterUnanswered(Door& door, ChatApp& chat, PageEnd end)
{
    const pc::Unanswered mode = door.pc.pageRules().unanswered;
    if (mode == pc::Unanswered::AsDesigned) {
        // The hours, or the sysop's decline on the reply row, stay up to be read.
        if (end != PageEnd::NoAnswer) letCallerRead(door);
        return;
    }
    reportCall(door, chat, pc::CallState::Unanswered);
    if (end != PageEnd::OutsideHours) {
        tellCaller(door, end == PageEnd::Declined ? "The sysop cannot come to the chat now."
                                                  : "The sysop did not answer your page.");
    }
    if (mode == pc::Unanswered::Message) {
        tellCaller(door, "Leave the sysop a message: up to 5 lines, an empty line ends it.", false);
        writeLine(door, "");
        writeText(door, std::string(WORD_COLUMN - 1, ' '));
        const std::vector<std::string> lines = readMessage(door);
        if (lines.empty()) {
            tellCaller(door, "No message left.", false);
        } else {
            keepMessage(door, chat, lines);
            std::string joined;
            for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
            reportCall(door, chat, pc::CallState::MessageLeft, joined);
            tellCaller(door, "Thank you: the sysop will get your message.", false);
        }
    }
    letCallerRead(door);
}
