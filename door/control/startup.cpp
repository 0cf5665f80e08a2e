// The door machinery's start-up, in its fixed order: the steps depend on each other's fields
// (the control file's defaults before the command line, the start time before the drop file,
// the drop file before the port, the port before the RIP query).
#include "door/control/startup.h"

#include <algorithm>

#include "door/console/ansi_local.h"
#include "door/console/local_console.h"
#include "door/control/control_file.h"
#include "door/control/detection.h"
#include "door/control/door_end.h"
#include "door/control/startup_text.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"
#include "door/io/colour.h"
#include "door/io/text_device.h"
#include "door/serial/port.h"

namespace {

constexpr uint32_t FOSSIL_NOTICE_MS = 1500;
constexpr uint8_t DISPLAY_ANSI = 3;
constexpr uint8_t DISPLAY_RIP = 5;
constexpr uint8_t MULTITASKER_DOS5_NETWORK = 5;
constexpr uint8_t MULTITASKER_DOS5 = 6;
constexpr uint8_t BBS_TYPE_LOCAL_LOGON = 1;

// Rows 1..24 are the door's; row 25 is the status line's.
void setOutputWindow(Door& door)
{
    consoleWindow(door, 1, 1, 80, door.state.screenRows - 1);
}

// The door would wait for a caller who is not there on a port with no line behind it. The
// line is the one of the machine's UART at the port's address, or the port's own for FOSSIL.
void requirePortLine(Door& door)
{
    const DoorState& state = door.state;
    uint8_t port = state.comPort;
    if (port < 1 || port > state.portBase.size()) return;  // no port: portOpen refuses it
    uint8_t com = port;
    if (!state.useFossil) {
        auto at = std::find(pc::Pc::UART_BASE.begin(), pc::Pc::UART_BASE.end(), state.portBase[port - 1]);
        if (at != pc::Pc::UART_BASE.end()) com = static_cast<uint8_t>(at - pc::Pc::UART_BASE.begin() + 1);
    }
    if (door.pc.line(com) != nullptr) return;
    fatalError(door, "COM" + decimalText(port) + " has no line: set QUENDRIX_COM" + decimalText(com), EXIT_SETUP_ERROR);
}

// A drop file that makes the call local leaves a caller on a line that the sysop set up
// waiting in silence: the BBS's log says so.
void noteLocalCallBesideALine(Door& door)
{
    if (!door.state.localOnly || door.state.bbsType == BBS_TYPE_LOCAL_LOGON) return;
    for (int com = 1; com <= static_cast<int>(pc::Pc::UART_BASE.size()); ++com) {
        if (door.pc.line(com) == nullptr) continue;
        writeErrorLine(door, "The drop file makes this a local call (no port), and QUENDRIX_COM" + decimalText(com) +
                                 " is set: a caller on that line gets nothing from the door");
        return;
    }
}

void showFossilNotice(Door& door)
{
    consoleWriteLine(door, "");
    consoleWriteLine(door, "Fossil was not initialized properly! You should change to INTERNAL");
    consoleWriteLine(door, "communications routines.");
    consoleDelay(door, FOSSIL_NOTICE_MS);
}

}  // namespace

void doorStartup(Door& door, std::string_view controlFileName)
{
    DoorState& state = door.state;
    ansiLocalReset(door);
    state.savedVideoMode = consoleVideoMode(door);
    state.ansiLocal = false;
    state.screenRows = 25;
    state.idlePasses = 0;
    state.helpLineShown = false;
    state.sysopChatActive = false;
    consoleClearWindow(door);
    setOutputWindow(door);

    state.nodeNumber = 1;
    state.statusForeground = 7;
    state.statusBackground = 1;
    state.forceRip = false;
    state.comPort = 0;
    state.portIsOpen = false;
    state.typeAhead.clear();
    installDoorExitHandler(door);
    state.statusRedraw = true;
    portGetDefaultAddresses(door, state.portBase, state.portIrq);

    readControlFile(door, controlFileName);
    state.screenRows = 25;
    consoleClearWindow(door);
    setOutputWindow(door);
    setLocalForeground(door, 7);
    setLocalBackground(door, 0);
    state.defaultForeground = 7;
    state.defaultBackground = 0;
    noteStartTime(door);

    readDropFile(door);
    noteLocalCallBesideALine(door);
    portSetAddresses(door, state.portBase, state.portIrq);
    if (!state.localOnly) {
        requirePortLine(door);
        if (state.useFossil) {
            portSelectFossil(door);
        } else {
            portSelectInternal(door);
        }
        openDoorPort(door);
        if (state.useFossil && !state.portOpenedOk) showFossilNotice(door);
    }

    if (state.forceRip && state.localOnly) state.displayLevel = DISPLAY_RIP;
    if (state.displayLevel != DISPLAY_RIP && detectRip(door)) state.displayLevel = DISPLAY_RIP;
    state.currentForeground = state.defaultForeground;
    state.currentBackground = state.defaultBackground;
    if (state.displayLevel == DISPLAY_ANSI) {
        setForeground(door, state.statusForeground);
        setBackground(door, state.statusBackground);
    }
    state.timeAdjust = 0;
    state.callerFirstName = upperCase(state.callerFirstName);
    state.callerLastName = upperCase(state.callerLastName);
    if (state.nodeNumber == 0) state.nodeNumber = 1;

    assignDoorTextDevice(door, door.doorTextFile);
    openDoorTextFile(door, door.doorTextFile, TextFileMode::Output);
    if (!state.networkPresent && state.multitasker == MULTITASKER_DOS5_NETWORK) state.multitasker = MULTITASKER_DOS5;
    reportMultitasker(door);
}

void noteStartTime(Door& door)
{
    pc::Registers time;
    time.setAh(0x2C);
    door.pc.intr(0x21, time);
    door.state.startHour = time.ch();
    door.state.startMinute = time.cl();
    door.state.startSecond = time.dh();
}

void openDoorPort(Door& door)
{
    DoorState& state = door.state;
    portOpen(door, state.comPort);
    portSetBaud(door, state.lockedBaud != 0 ? state.lockedBaud : state.dropFileBaud);
    state.portIsOpen = true;
}
