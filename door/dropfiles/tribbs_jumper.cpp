// JUMPER.DAT (lines 5 to 10, 15 and 16) and TRIBBS.SYS (lines 2, 6, 7 and 11 to 14).
#include "door/dropfiles/tribbs_jumper.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int JUMPER_LINES_READ = 16;
constexpr int TRIBBS_LINES_READ = 14;

// Exact words: TRUE on line 16 is ANSI; TRUE then FALSE is the .ASC level.
uint8_t jumperDisplayLevel(std::string_view first, std::string_view second)
{
    if (second == "TRUE") return DISPLAY_ANSI;
    if (first == "TRUE" && second == "FALSE") return DISPLAY_ASC;
    return DISPLAY_PLAIN_TEXT;
}

}  // namespace

void readJumperDat(Door& door)
{
    door.port.localOnly = false;
    door.caller.securityLevel = 0;
    consoleWriteLine(door, "Opening JUMPER.DAT");
    DropFileLines file = readDropFileLines(door, "JUMPER.DAT", JUMPER_LINES_READ, "Cannot open JUMPER.DAT");
    door.caller.firstName = file.line(5);
    door.caller.lastName = file.line(6);
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(file.line(8)));
    door.port.callerPort = static_cast<uint8_t>(parseNumber(file.line(9)));
    if (door.port.callerPort == 0) door.port.localOnly = true;
    door.caller.dropFileBaud = parseNumber(file.line(10));
    if (door.caller.dropFileBaud == 0) door.port.localOnly = true;
    door.caller.displayLevel = jumperDisplayLevel(file.line(15), file.line(16));
}

void readTribbsSys(Door& door)
{
    door.port.localOnly = false;
    door.caller.securityLevel = 0;
    consoleWriteLine(door, "Opening TRIBBS.SYS");
    DropFileLines file = readDropFileLines(door, "TRIBBS.SYS", TRIBBS_LINES_READ, "Cannot open TRIBBS.SYS");
    SplitName name = splitName(upperCase(file.line(2)));
    door.caller.firstName = name.first;
    door.caller.lastName = name.last;
    door.caller.displayLevel = file.line(6) == "Y" ? DISPLAY_ANSI : DISPLAY_PLAIN_TEXT;
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(file.line(7)));
    door.bbs.nodeNumber = static_cast<uint8_t>(parseNumber(file.line(11)));
    door.port.callerPort = static_cast<uint8_t>(parseNumber(file.line(12)));
    if (door.port.callerPort == 0) door.port.localOnly = true;
    // The connect speed only counts for the local test; the port speed is the one used.
    door.caller.dropFileBaud = parseNumber(file.line(13));
    if (door.caller.dropFileBaud == 0) door.port.localOnly = true;
    door.caller.dropFileBaud = parseNumber(file.line(14));
    door.port.lockedBaud = door.caller.dropFileBaud;
    if (door.caller.dropFileBaud == 0) door.port.localOnly = true;
}
