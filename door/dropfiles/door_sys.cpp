// DOOR.SYS: lines 1 (port), 5 (speed), 10 (name), 15 (security), 19 (minutes), 20 (graphics).
#include "door/dropfiles/door_sys.h"

#include <algorithm>
#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 20;

// "COM2:" gives 2: the first three characters go, then the one now second (the colon).
uint8_t portFromLine(std::string_view line)
{
    std::string text(line.substr(std::min<size_t>(3, line.size())));
    if (text.size() > 1) text.erase(1, 1);
    return static_cast<uint8_t>(parseNumber(text));
}

}  // namespace

void readDoorSys(Door& door)
{
    consoleWriteLine(door, "Opening \"DOOR.SYS\".");
    DropFileLines file = readDropFileLines(door, "DOOR.SYS", LINES_READ, "Cannot load DOOR.SYS");
    door.port.callerPort = portFromLine(file.line(1));
    door.port.localOnly = door.port.callerPort == 0;
    door.caller.dropFileBaud = parseNumber(file.line(5));
    SplitName name = splitName(upperCase(file.line(10)));
    door.caller.firstName = name.first;
    door.caller.lastName = name.last;
    door.caller.securityLevel = static_cast<uint16_t>(parseNumber(file.line(15)));
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(file.line(19)));
    std::string_view graphics = file.line(20);
    door.caller.displayLevel = graphics == "GR" ? DISPLAY_ANSI : graphics == "RIP" ? DISPLAY_RIP : DISPLAY_PLAIN_TEXT;
}
