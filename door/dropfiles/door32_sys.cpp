// DOOR32.SYS: lines 1 (comm type), 2 (comm or socket handle), 3 (speed), 6 (real name),
// 8 (security), 9 (minutes), 10 (emulation), 11 (node). Line 4 names the BBS software, not
// the board, and lines 5 and 7 (record number, alias) are nothing the door shows.
#include "door/dropfiles/door32_sys.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 11;
constexpr int32_t COMM_SERIAL = 1;
constexpr int32_t COMM_TELNET = 2;
constexpr uint8_t DOOR32_PORT = 1;

// 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 full graphics: ANSI or better is ANSI.
uint8_t displayLevelOf(int32_t emulation)
{
    switch (emulation) {
    case 1:
    case 2:
    case 4: return 3;
    case 3: return 5;
    default: return 1;
    }
}

// The handle is the caller's line when the sysop gave COM1 none: a telnet session the BBS
// usually keeps negotiating, or a serial line as it is.
void attachHandle(Door& door, int32_t commType, int32_t handle)
{
    if (door.pc.line(DOOR32_PORT) != nullptr) return;
    std::string error;
    if (!door.pc.attachInheritedLine(DOOR32_PORT, handle, commType == COMM_TELNET, error)) {
        fatalError(door, "DOOR32.SYS handle " + decimalText(handle) + ": " + error, EXIT_SETUP_ERROR);
    }
}

}  // namespace

void readDoor32Sys(Door& door)
{
    DoorState& state = door.state;
    consoleWriteLine(door, "Opening \"DOOR32.SYS\".");
    DropFileLines file = readDropFileLines(door, "DOOR32.SYS", LINES_READ, "Cannot load DOOR32.SYS");
    int32_t commType = parseNumber(file.line(1));
    bool remote = commType == COMM_SERIAL || commType == COMM_TELNET;
    state.localOnly = !remote;
    state.comPort = remote ? DOOR32_PORT : 0;
    state.dropFileBaud = parseNumber(file.line(3));
    SplitName name = splitName(upperCase(file.line(6)));
    state.callerFirstName = name.first;
    state.callerLastName = name.last;
    state.securityLevel = static_cast<uint16_t>(parseNumber(file.line(8)));
    state.timeLimit = static_cast<int16_t>(parseNumber(file.line(9)));
    state.displayLevel = displayLevelOf(parseNumber(file.line(10)));
    state.nodeNumber = static_cast<uint8_t>(parseNumber(file.line(11)));
    if (remote) attachHandle(door, commType, parseNumber(file.line(2)));
}
