// The environment: which multitasker or DOS the door runs under, the time-slice release it
// understands, and whether the caller's terminal speaks RIP.
#pragma once

struct Door;

// Sets door.environment.multitasker: 0 none, 1 DESQview, 2 Windows, 3 OS/2, 4 Windows NT, 5 DOS 5
// or later (start-up turns 5 into 6 without /W).
void detectMultitasker(Door& door);
// The multitasker's line in green on the local screen, then one time slice.
void reportMultitasker(Door& door);
// Gives the rest of the time slice away as the multitasker understands it.
void releaseTimeSlice(Door& door);
// Asks the caller's terminal with ESC [ ! and reads its answer for up to about 1.6 s.
bool detectRip(Door& door);
