// What input and output report to the door's control above them: a carrier gone, a hot key,
// the time to update the status row, an idle pass, the cleared local screen while it is off.
// Control installs its own at start-up; a bare door, as a test builds one, has these defaults.
#pragma once

#include <cstdint>

struct Door;

// Ends the program with exit code 0.
void endWithoutCaller(Door& door);
// No hot keys: every extended key gives 0.
uint8_t noHotKey(Door& door, uint8_t scanCode);
void noStatusRow(Door& door);
// DOS idle (INT 28h).
void dosIdle(Door& door);
// Blanks the local screen.
void clearLocalScreen(Door& door);

struct IoHooks {
    // The caller's carrier is gone; ends the program.
    void (*carrierLost)(Door&) = endWithoutCaller;
    // An extended local key: the key the wait hands back, 0 when the key acted or means nothing.
    uint8_t (*hotKey)(Door&, uint8_t scanCode) = noHotKey;
    // While the status line is on: a key wait's first pass and every 1001st after it, and
    // every pass of a send's wait.
    void (*statusRowDue)(Door&) = noStatusRow;
    // Every 100th pass of a key wait that found no key: the rest of the time slice goes.
    void (*releaseTimeSlice)(Door&) = dosIdle;
    // clearScreen with the local screen off: what the local screen shows instead.
    void (*clearScreenOff)(Door&) = clearLocalScreen;
};
