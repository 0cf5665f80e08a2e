// The pty kind: a pty pair whose other end a sysop's terminal program opens.
#pragma once

#include <string>

namespace host {

// Opens the master, puts the slave's side in raw mode (so the door's output is not echoed
// back as input before a terminal program sets its own), and leaves the slave closed.
// -1 with the reason in error.
int openPty(std::string& slaveName, std::string& error);

// Waits, as a modem waits for a caller, until a program has the slave open. False with the
// reason in error when SIGHUP, SIGINT or SIGTERM comes first.
bool waitForPtyAttach(int master, std::string& error);

}  // namespace host
