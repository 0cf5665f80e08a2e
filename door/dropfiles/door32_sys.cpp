// DOOR32.SYS: lines 1 (comm type), 2 (comm or socket handle), 3 (speed), 6 (real name),
// 8 (security), 9 (minutes), 10 (emulation), 11 (node). Line 4 names the BBS software, not
// the board, and lines 5 and 7 (record number, alias) are nothing the door shows.
//
// Where the caller is:
//   COM1 has a line (QUENDRIX_COM1)   the call is on it, whatever the comm type; a local
//                                     call (comm type 0, or any but 1 and 2) is the BBS
//                                     relaying its caller there, said once on stderr
//   COM1 has none, comm type 1 or 2   the handle is the caller's line; -1 (no handle) or a
//                                     descriptor that is no caller's ends the start
//   COM1 has none, other comm types   a local call
// A file that is not a DOOR32.SYS (too few lines, no number where one belongs) ends the
// start whatever it says.
#include "door/dropfiles/door32_sys.h"

#include <string>

#include "door/console/local_console.h"
#include "door/io/error_report.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 11;
constexpr int32_t COMM_SERIAL = 1;
constexpr int32_t COMM_TELNET = 2;
constexpr int32_t NO_HANDLE = -1;
constexpr uint8_t DOOR32_PORT = 1;

// 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 full graphics: ANSI or better is ANSI.
uint8_t displayLevelOf(int32_t emulation)
{
    switch (emulation) {
    case 1:
    case 2:
    case 4: return DISPLAY_ANSI;
    case 3: return DISPLAY_RIP;
    default: return DISPLAY_PLAIN_TEXT;
    }
}

std::string fileName(const Door& door) { return door.bbs.dropFilePath.str() + "DOOR32.SYS"; }

// The whole number on a line (blanks around it allowed), or the start's end naming the line,
// what it holds and what it says instead.
int32_t numberOn(Door& door, const DropFileLines& file, int line, std::string_view holds)
{
    std::string_view text = trimSpaces(file.line(line), TrimEnds::Both);
    std::string_view digits = text.starts_with('-') || text.starts_with('+') ? text.substr(1) : text;
    const int32_t value = parseNumber(text, NumberForms::DecimalOnly);
    // parseNumber gives 0 for anything past 32 bits too.
    const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
                        (value != 0 || digits.find_first_not_of('0') == std::string_view::npos);
    if (!number) {
        fatalError(door,
                   fileName(door) + " line " + decimalText(line) + " (" + std::string(holds) + ") is \"" +
                       std::string(text) + "\", not a 32-bit whole number",
                   EXIT_SETUP_ERROR);
    }
    return value;
}

// The handle is the caller's line: a telnet session the BBS usually keeps negotiating, or a
// serial line as it is.
void attachHandle(Door& door, int32_t commType, int32_t handle)
{
    if (handle == NO_HANDLE) {
        fatalError(door,
                   "DOOR32.SYS hands the door no caller's descriptor (handle -1): set QUENDRIX_COM1=stdio when "
                   "the BBS puts the caller on stdin and stdout, or QUENDRIX_COM1=connect:HOST:PORT when it "
                   "waits for the door to connect back",
                   EXIT_SETUP_ERROR);
    }
    std::string error;
    if (!door.pc.attachInheritedLine(DOOR32_PORT, handle, commType == COMM_TELNET, error)) {
        fatalError(door, "DOOR32.SYS handle " + decimalText(handle) + ": " + error, EXIT_SETUP_ERROR);
    }
}

}  // namespace

void readDoor32Sys(Door& door)
{
    consoleWriteLine(door, "Opening \"DOOR32.SYS\".");
    DropFileLines file = readDropFileLines(door, "DOOR32.SYS", LINES_READ, "Cannot load DOOR32.SYS");
    if (file.present < LINES_READ) {
        fatalError(door,
                   fileName(door) + " line " + decimalText(file.present + 1) + " is missing: the file has " +
                       decimalText(file.present) + " of the 11 lines of a DOOR32.SYS",
                   EXIT_SETUP_ERROR);
    }
    const int32_t commType = numberOn(door, file, 1, "comm type");
    const int32_t handle = numberOn(door, file, 2, "comm or socket handle");
    door.caller.dropFileBaud = numberOn(door, file, 3, "speed");
    SplitName name = splitName(upperCase(file.line(6)));
    door.caller.firstName = name.first;
    door.caller.lastName = name.last;
    door.caller.securityLevel = static_cast<uint16_t>(numberOn(door, file, 8, "security level"));
    door.caller.timeLimit = static_cast<int16_t>(numberOn(door, file, 9, "minutes left"));
    door.caller.displayLevel = displayLevelOf(numberOn(door, file, 10, "emulation"));
    door.bbs.nodeNumber = static_cast<uint8_t>(numberOn(door, file, 11, "node number"));

    const bool remote = commType == COMM_SERIAL || commType == COMM_TELNET;
    const bool comOneSet = door.pc.line(DOOR32_PORT) != nullptr;
    door.port.localOnly = !remote && !comOneSet;
    door.port.callerPort = door.port.localOnly ? 0 : DOOR32_PORT;
    if (!remote && comOneSet) {
        writeErrorLine(door, "DOOR32.SYS says local (comm type " + decimalText(commType) +
                                 "), and COM1 has a line: the BBS relays its caller on QUENDRIX_COM1, "
                                 "so the call is remote there");
    }
    if (remote && !comOneSet) attachHandle(door, commType, handle);
}
