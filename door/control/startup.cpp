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
#include "door/io/error_report.h"
#include "door/control/status_line.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"
#include "door/io/colour.h"
#include "door/io/key_input.h"
#include "door/io/text_device.h"
#include "door/io/text_rules.h"
#include "door/serial/port.h"

namespace {

constexpr uint32_t FOSSIL_NOTICE_MS = 1500;
constexpr uint8_t MULTITASKER_DOS5_NETWORK = 5;
constexpr uint8_t MULTITASKER_DOS5 = 6;
constexpr uint8_t BBS_TYPE_LOCAL_LOGON = 1;

// Rows 1..24 are the door's; row 25 is the status line's.
void setOutputWindow(Door& door)
{
    consoleWindow(door, 1, 1, 80, SCREEN_ROWS - 1);
}

// The door would wait for a caller who is not there on a port with no line behind it. The
// line is the one of the machine's UART at the port's address, or the port's own for FOSSIL.
void requirePortLine(Door& door)
{
    uint8_t port = door.port.callerPort;
    if (port < 1 || port > door.port.configuredBase.size()) return;  // no port: portOpen refuses it
    uint8_t com = port;
    if (!door.port.fossilChosen) {
        auto at = std::find(pc::Pc::UART_BASE.begin(), pc::Pc::UART_BASE.end(), door.port.configuredBase[port - 1]);
        if (at != pc::Pc::UART_BASE.end()) com = static_cast<uint8_t>(at - pc::Pc::UART_BASE.begin() + 1);
    }
    if (door.pc.line(com) != nullptr) return;
    fatalError(door, "COM" + decimalText(port) + " has no line: set QUENDRIX_COM" + decimalText(com), EXIT_SETUP_ERROR);
}

// A drop file that makes the call local leaves a caller on a line that the sysop set up
// waiting in silence: the BBS's log says so.
void noteLocalCallBesideALine(Door& door)
{
    if (!door.port.localOnly || door.bbs.bbsType == BBS_TYPE_LOCAL_LOGON) return;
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
    installControlHooks(door);
    ansiLocalReset(door);
    door.screen.savedVideoMode = consoleVideoMode(door);
    door.screen.ansiLocal = false;
    door.keys.idlePasses = 0;
    door.status.helpLineShown = false;
    door.status.sysopChatActive = false;
    consoleClearWindow(door);
    setOutputWindow(door);

    door.bbs.nodeNumber = 1;
    door.status.statusForeground = 7;
    door.status.statusBackground = 1;
    door.environment.forceRip = false;
    door.port.callerPort = 0;
    door.port.openedByStartup = false;
    door.keys.typeAhead.clear();
    installDoorExitHandler(door);
    door.status.statusRedraw = true;
    portGetDefaultAddresses(door, door.port.configuredBase, door.port.configuredIrq);

    readControlFile(door, controlFileName);
    consoleClearWindow(door);
    setOutputWindow(door);
    setLocalForeground(door, 7);
    setLocalBackground(door, 0);
    noteStartTime(door);

    readDropFile(door);
    noteLocalCallBesideALine(door);
    portSetAddresses(door, door.port.configuredBase, door.port.configuredIrq);
    if (!door.port.localOnly) {
        requirePortLine(door);
        if (door.port.fossilChosen) {
            portSelectFossil(door);
        } else {
            portSelectInternal(door);
        }
        openDoorPort(door);
        if (door.port.fossilChosen && !door.port.lastOpenOk) showFossilNotice(door);
    }

    if (door.environment.forceRip && door.port.localOnly) door.caller.displayLevel = DISPLAY_RIP;
    if (door.caller.displayLevel != DISPLAY_RIP && detectRip(door)) door.caller.displayLevel = DISPLAY_RIP;
    door.screen.currentForeground = door.screen.defaultForeground;
    door.screen.currentBackground = door.screen.defaultBackground;
    if (door.caller.displayLevel == DISPLAY_ANSI) {
        setForeground(door, door.status.statusForeground);
        setBackground(door, door.status.statusBackground);
    }
    door.status.timeAdjust = 0;
    door.caller.firstName = upperCase(door.caller.firstName);
    door.caller.lastName = upperCase(door.caller.lastName);
    if (door.bbs.nodeNumber == 0) door.bbs.nodeNumber = 1;

    assignDoorTextDevice(door, door.doorTextFile);
    openDoorTextFile(door, door.doorTextFile, TextFileMode::Output);
    EnvironmentState& environment = door.environment;
    if (!environment.networkPresent && environment.multitasker == MULTITASKER_DOS5_NETWORK) {
        environment.multitasker = MULTITASKER_DOS5;
    }
    reportMultitasker(door);
}

void installControlHooks(Door& door)
{
    door.ioHooks = {.carrierLost = carrierLost,
                    .hotKey = hotKeyNumber,
                    .statusRowDue = updateStatusLine,
                    .releaseTimeSlice = releaseTimeSlice,
                    .clearScreenOff = clearScreenOff};
    door.sendWaitHook = sendWaitPass;
}

void noteStartTime(Door& door)
{
    pc::Registers time;
    time.setAh(0x2C);
    door.pc.intr(0x21, time);
    door.status.startHour = time.ch();
    door.status.startMinute = time.cl();
    door.status.startSecond = time.dh();
    // The time limit turns its minutes at the start's second: a door nobody watches need
    // not wake for the seconds between.
    door.pc.setMinuteMark(time.dh());
}

void openDoorPort(Door& door)
{
    portOpen(door, door.port.callerPort);
    portSetBaud(door, door.port.lockedBaud != 0 ? door.port.lockedBaud : door.caller.dropFileBaud);
    door.port.openedByStartup = true;
}
