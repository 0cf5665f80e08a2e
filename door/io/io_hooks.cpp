// A bare door's answers: what input and output do with no control above them.
#include "door/io/io_hooks.h"

#include "door/console/local_console.h"
#include "door/door.h"

void endWithoutCaller(Door& door) { endProgram(door, 0); }

uint8_t noHotKey(Door&, uint8_t) { return 0; }

void noStatusRow(Door&) {}

void dosIdle(Door& door)
{
    pc::Registers registers;
    door.pc.intr(0x28, registers);
}

void clearLocalScreen(Door& door) { consoleClearWindow(door); }
