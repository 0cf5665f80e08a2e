// ANSI file display: a screen file's bytes to the caller unchanged and to the local screen
// through the local ANSI interpreter, with pause (Ctrl-S) and abort (Ctrl-C, Ctrl-K).
#pragma once

#include <string_view>

struct Door;

// A name without "." gets the extensions of displayLevel down to none; "ERROR" when none of
// them opens.
void displayFile(Door& door, std::string_view name);

// Sets ansiLocal for its scope (the local screen through the ANSI interpreter, as a screen
// file draws it) and puts it back as it was on every way out.
class AnsiLocalScope {
public:
    AnsiLocalScope(Door& door, bool on);
    ~AnsiLocalScope();
    AnsiLocalScope(const AnsiLocalScope&) = delete;
    AnsiLocalScope& operator=(const AnsiLocalScope&) = delete;

private:
    Door& door_;
    bool saved_;
};
