// CALLINFO.BBS: lines 1 (name), 4 (security), 5 (minutes), 6 (graphics), 28 (remote or
// local), 29 (port) and 31 (speed).
#include "door/dropfiles/callinfo_bbs.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 31;

}  // namespace

void readCallinfoBbs(Door& door)
{
    consoleWriteLine(door, "Opening file \"Callinfo.bbs\".");
    DropFileLines file = readDropFileLines(door, "callinfo.bbs", LINES_READ, "Error in opening \"Callinfo.bbs\"");

    SplitName name = splitName(file.line(1));
    door.caller.firstName = name.first;
    door.caller.lastName = name.last;
    door.caller.securityLevel = static_cast<uint16_t>(parseNumber(file.line(4)));
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(file.line(5)));
    bool colour = upperCase(file.line(6)) == "COLOR";
    door.caller.displayLevel = colour ? DISPLAY_ANSI : DISPLAY_PLAIN_TEXT;
    door.caller.inputField = colour;
    // Only the connection word decides: a remote call on port 0 stays remote.
    door.port.localOnly = upperCase(file.line(28)) != "REMOTE";
    std::string_view portLine = file.line(29);
    door.port.callerPort = static_cast<uint8_t>(parseNumber(portLine.size() < 4 ? std::string_view() : portLine.substr(3, 1)));
    door.caller.dropFileBaud = parseNumber(file.line(31));
}
