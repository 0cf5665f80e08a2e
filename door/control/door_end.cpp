// The ends of the door. Each end shows its own text and ends the program; the exit chain
// then runs doorExitHandler once, after that text.
#include "door/control/door_end.h"

#include <string>

#include "door/console/adapter.h"
#include "door/console/local_console.h"
#include "door/control/detection.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/output.h"
#include "door/serial/port.h"

namespace {

void runDoorExitHandler(void* context) { doorExitHandler(*static_cast<Door*>(context)); }

// The caller's terminal goes back to the BBS, or to the caller's shell, in its plain colours
// rather than in the door's last ones. Sent without waiting: a caller who stopped reading
// does not hold up the end.
void resetCallerColour(Door& door)
{
    if (!door.port.openedByStartup || (door.screen.currentForeground == 7 && door.screen.currentBackground == 0)) return;
    if (!portCarrier(door)) return;
    SendsWithoutWait unbounded(door);
    sendRemote(door, "\x1b[0m");
}

}  // namespace

void carrierLost(Door& door)
{
    // Local only: there is no one to send to, and sending would find the loss again.
    consoleWriteLine(door, "");
    consoleWriteLine(door, "Carrier Dropped, returning to BBS.");
    endProgram(door, 0);
}

void ejectCaller(Door& door)
{
    writeLine(door, "");
    writeLine(door, "");
    setColor(door, 15, 0);
    writeText(door, "The SYSOP has terminated the game and is returning you to the BBS!");
    releaseTimeSlice(door);
    consoleDelay(door, 500);
    releaseTimeSlice(door);
}

void timeLimitEnd(Door& door)
{
    writeLine(door, "");
    endProgram(door, 0);
}

void clearScreenOff(Door& door)
{
    setLocalForeground(door, door.status.statusForeground);
    setLocalBackground(door, door.status.statusBackground);
    consoleClearWindow(door);
    const std::string title = door.status.doorTitle.str();
    consoleGotoXY(door, (80 - static_cast<int>(title.size())) / 2, 10);
    consoleWrite(door, title);
    consoleGotoXY(door, 26, 12);
    consoleWrite(door, "Local screen mode turned off.");
    consoleGotoXY(door, 1, 1);
}

void doorExitHandler(Door& door)
{
    if (!door.port.localOnly) closeDoorPort(door);
    if (consoleVideoMode(door) != door.screen.savedVideoMode) consoleSetVideoMode(door, door.screen.savedVideoMode);
    showCursor(door);
    door.pc.setExitProc(door.savedExitProc);
}

void closeDoorPort(Door& door)
{
    resetCallerColour(door);
    if (door.port.openedByStartup) portDrainOutput(door);
    if (!door.port.fossilPreopened) portClose(door, door.port.callerPort);
    door.port.openedByStartup = false;
}

void installDoorExitHandler(Door& door)
{
    door.savedExitProc = door.pc.exitProc();
    door.pc.setExitProc(pc::ExitProc{runDoorExitHandler, &door});
}
