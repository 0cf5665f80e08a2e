// ANSI file display: a screen file's bytes to the caller unchanged and to the local screen
// through the local ANSI interpreter, with pause (Ctrl-S) and abort (Ctrl-C, Ctrl-K).
#pragma once

#include <string_view>

struct Door;

// A name without "." gets the extensions of displayLevel down to none; "ERROR" when none of
// them opens.
void displayFile(Door& door, std::string_view name);
