// The one line an end on an error leaves on stderr, for the BBS's log and for a sysop at a
// shell, who see there why the door ended once its screen has gone.
#pragma once

#include <string>
#include <string_view>

#include "host/machine.h"

namespace host {

// True when errorFd is the caller's line: the same file as stdin or stdout while a
// QUENDRIX_COMn is stdio, or as the descriptor of an fd:N line.
bool errorOutputReachesCaller(const Environment& environment, int errorFd);

// What the door wrote on its standard error (code page 437) as UTF-8.
std::string doorErrorText(std::string_view cp437);

// Each line of text (ended by LF) as "quendrix: " and the line, with CR and the other control
// bytes dropped, so nothing in it can drive a terminal; nothing when errorFd reaches the
// caller.
void writeErrorLines(const Environment& environment, std::string_view text, int errorFd);

}  // namespace host
