// A resize of the sysop's terminal as something to sleep on: SIGWINCH writes a byte into a
// pipe, so the machine's poll wakes at once and the view redraws without waiting for a key.
#pragma once

namespace host {

// Starts catching SIGWINCH (once per process); the pipe's end to poll, -1 when it cannot.
int watchResizes() noexcept;

// True when a resize has come since the last call; empties the pipe.
bool takeResize() noexcept;

}  // namespace host
