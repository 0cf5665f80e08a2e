// DOOR32.SYS, the drop file of today's BBSes, which hand the door the caller's socket.
#pragma once

struct Door;

// The caller's data from the 11 lines. With a line on COM1 the call is there (a local call is
// the BBS relaying it); without one a serial or telnet call's handle on line 2 becomes COM1's
// line. A broken file, or a handle that is no caller's, ends the start with exit code 1.
void readDoor32Sys(Door& door);
