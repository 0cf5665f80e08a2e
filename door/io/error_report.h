// The door's error lines, and the start-up error: what the control file, the drop-file readers
// and the start-up end on when the door cannot run as it is set up.
#pragma once

#include <string_view>

struct Door;

// The line on DOS's standard error, for the BBS's log and a sysop at a shell: every end on an
// error writes the words it shows on the local screen there too.
void writeErrorLine(Door& door, std::string_view line);

// Bells, "ERROR: " and the message, bells, and a 2000 ms wait, on the local screen; the same
// line on standard error, with ": " and logDetail when given (what the log's reader needs to
// find the fault, beyond the screen's words).
void showStartupError(Door& door, std::string_view message, std::string_view logDetail = {});
// The exit code of a door that cannot run as it is set up (a port without a line); every
// other start-up error gives the caller back to the BBS with 0.
inline constexpr int EXIT_SETUP_ERROR = 1;

// Shows the message as a start-up error and ends the program with the exit code.
[[noreturn]] void fatalError(Door& door, std::string_view message, int exitCode = 0, std::string_view logDetail = {});
