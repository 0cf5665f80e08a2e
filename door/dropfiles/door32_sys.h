// DOOR32.SYS, the drop file of today's BBSes, which hand the door the caller's socket.
#pragma once

struct Door;

// The caller's data from the 11 lines; for a serial or telnet call, the handle on line 2
// becomes COM1's line unless COM1 has one already.
void readDoor32Sys(Door& door);
