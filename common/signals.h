// The machine's signal handling. SIGINT and SIGTERM ask for the door's normal end (its exit
// chain runs, the terminal is put back, then the signal is raised again for the parent to
// see); a second one while the first is pending ends the program at once. SIGHUP drops the
// carrier of every line. A crash (SIGSEGV, SIGABRT, ...) puts the terminals back and goes on
// to the signal's previous action. SIGPIPE is ignored: a closed peer is a carrier loss.
// SIGXFSZ is ignored: a write past the file-size limit fails as on a full disk.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace host {

void installSignalHandlers();

// SIGINT or SIGTERM when one has asked for the end, else 0.
int terminateSignal() noexcept;

// SIGINT, SIGTERM and SIGHUP each write a byte to a pipe whose read end every wait polls
// beside what it waits for: a signal that comes between a wait's look at the flags and its
// sleep still ends the sleep, with no signal mask to change around each wait. -1 until the
// handlers are installed.
int signalWakeFd() noexcept;
// Empties the pipe once a wait has seen it readable.
void takeSignalWake() noexcept;

// The sysop's terminal that the crash path puts back: the mode it had and the bytes that
// reset it (attributes off, cursor shown, normal screen). At most 255 bytes are kept.
void setViewTerminal(int fd, const termios& mode, std::string_view resetBytes) noexcept;
void clearViewTerminal() noexcept;

// Puts the view's terminal and the lines' terminals back; async-signal-safe.
void restoreTerminalsNow() noexcept;

// After the normal end that a signal asked for: ends the process by that signal, so the
// parent sees how it ended.
void endBySignal(int signo);

}  // namespace host
