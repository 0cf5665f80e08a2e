// Whether TERM names a terminal this system has a description of, asked before curses
// starts: curses keeps memory when it cannot start on an unknown one.
#pragma once

#include <string>

namespace host {

// False with the reason (TERM unset, or naming no known terminal).
bool terminalTypeKnown(int fd, std::string& reason);

}  // namespace host
