// SIGHUP drops the carrier of every line, unless it is the sysop's console terminal hanging
// up: a window closed or an ssh session dropped under the door sends SIGHUP too (from the
// kernel, and from the shell that passes its own on to its jobs), and the call goes on. A
// signal handler may touch nothing but lock-free atomics, so the hangups are process-wide
// counts: a line remembers the count it was opened at and loses carrier at its next service
// once the count has moved.
#pragma once

#include <cstdint>

namespace host {

// Async-signal-safe: the machine's SIGHUP handler calls it.
void noteHangup() noexcept;

// Every SIGHUP: what ends a door that has no caller on a port it opened, or a wait for one.
uint32_t hangupCount() noexcept;
// The SIGHUPs that drop carrier: those that came while the console terminal was still up.
uint32_t carrierHangupCount() noexcept;

// The console's terminal, asked at each SIGHUP whether it has hung up (the kernel makes a
// hung-up terminal report POLLHUP before it sends its SIGHUPs); -1 when the view has closed
// it. Either forgets a hang-up noted before.
void setConsoleTerminal(int fd) noexcept;
// The console's terminal has hung up and is let go: every later SIGHUP is its too (the
// shell's comes after the kernel's, when the descriptor may be gone).
void noteConsoleHungUp() noexcept;

}  // namespace host
