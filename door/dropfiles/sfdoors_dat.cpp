// SFDOORS.DAT: lines 2 (name), 5 (speed), 6 (port), 7 (minutes), 10 (ANSI) and 11 (security).
#include "door/dropfiles/sfdoors_dat.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 11;

}  // namespace

void readSfdoorsDat(Door& door)
{
    consoleWriteLine(door, "Opening \"SFDOORS.DAT\".");
    DropFileLines file = readDropFileLines(door, "SFDOORS.DAT", LINES_READ, "Cannot load SFDOORS.DAT");
    SplitName name = splitName(upperCase(file.line(2)));
    door.caller.firstName = name.first;
    door.caller.lastName = name.last;
    door.caller.dropFileBaud = parseNumber(file.line(5));
    // The port alone decides: speed 0 on a port is still a remote call.
    door.port.callerPort = static_cast<uint8_t>(parseNumber(file.line(6)));
    door.port.localOnly = door.port.callerPort == 0;
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(file.line(7)));
    door.caller.displayLevel = upperCase(file.line(10)) == "TRUE" ? DISPLAY_ANSI : DISPLAY_PLAIN_TEXT;
    door.caller.securityLevel = static_cast<uint16_t>(parseNumber(file.line(11)));
}
