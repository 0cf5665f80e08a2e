// The door machinery's start-up: local screen, control file, command line, drop file, the
// caller's port, RIP detection and the multitasker report, in their fixed order.
#pragma once

#include <string_view>

struct Door;

// Once, before any other door operation; ends the program on a start-up error.
void doorStartup(Door& door, std::string_view controlFileName);
// Control's answers to what input and output report, and key input's pass for a send's wait:
// the start-up's first step, and a test's door that is to act as a started one.
void installControlHooks(Door& door);
// Opens callerPort at lockedBaud, or at dropFileBaud when no speed is locked.
void openDoorPort(Door& door);
// The call's start, from the DOS time of day: what the time limit and the status line count from.
void noteStartTime(Door& door);
