// The ends of the door: carrier loss, eject, the time limit; the blanked local screen's
// notice; and the exit handler that closes the port and puts the local screen back.
#pragma once

#include <string_view>

struct Door;

// "Carrier Dropped, returning to BBS." on the local screen, then exit code 0.
[[noreturn]] void carrierLost(Door& door);
// The eject message to both sides and half a second's wait; the caller then ends the door.
void ejectCaller(Door& door);
// A line end to both sides, then exit code 0.
[[noreturn]] void timeLimitEnd(Door& door);
// clearScreen's local side while the local screen is off: blanked in the status line's colours,
// the title on row 10 and "Local screen mode turned off." on row 12.
void clearScreenOff(Door& door);
// Runs once at every end: closes the port unless local, restores the video mode, shows the
// cursor, and hands on to the handler installed before it.
void doorExitHandler(Door& door);
// Drains the port if it was opened and closes it unless the BBS keeps its FOSSIL port.
void closeDoorPort(Door& door);
// Puts doorExitHandler at the head of the machine's exit chain, keeping the one before in
// door.savedExitProc.
void installDoorExitHandler(Door& door);
