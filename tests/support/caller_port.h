// The caller's port as the start-up leaves it: COM1 opened through the port layer with the
// internal routines. Shared by the tests and the benches that drive a door over a line.
#pragma once

#include <cstdint>

#include "door/door.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"

inline void openCallerPort(Door& door, int32_t speedBps)
{
    uartInitialise(door);
    portInitialise(door);
    portSetAddresses(door, door.port.configuredBase, door.port.configuredIrq);
    portSelectInternal(door);
    door.port.callerPort = 1;
    portOpen(door, 1);
    portSetBaud(door, speedBps);
    door.port.openedByStartup = true;
}
