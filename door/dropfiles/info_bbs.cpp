// INFO.BBS: lines 1 (name, 25 characters), 2 (speed), 3 (port), 4 (security), 5 (local),
// 7 (minutes) and 8 (ANSI); line 9 is read and not used.
#include "door/dropfiles/info_bbs.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 9;
constexpr size_t NAME_LENGTH = 25;

}  // namespace

void readInfoBbs(Door& door)
{
    consoleWriteLine(door, "Opening file \"info.bbs\"");
    DropFileLines file = readDropFileLines(door, "info.bbs", LINES_READ, "Error in opening \"info.bbs\"");

    SplitName name = splitName(file.line(1).substr(0, NAME_LENGTH), Blanks::SpaceOrNul);
    door.caller.firstName = name.first;
    door.caller.lastName = name.last;
    door.caller.dropFileBaud = parseNumber(file.line(2));
    door.port.callerPort = static_cast<uint8_t>(parseNumber(file.line(3)));
    door.caller.securityLevel = static_cast<uint16_t>(parseNumber(file.line(4)));
    // Only this word decides whether the call is local, not the port or the speed.
    door.port.localOnly = upperCase(file.line(5)) == "TRUE";
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(file.line(7)));
    bool ansi = file.line(8) == "TRUE";
    door.caller.displayLevel = ansi ? DISPLAY_ANSI : DISPLAY_PLAIN_TEXT;
    door.caller.inputField = ansi;
}
