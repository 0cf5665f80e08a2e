// The door machinery's control file: keyword lines naming the sysop and the BBS, the kind of
// drop file, the status line, the serial driver and the caller's time cap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Door;

// A word or the rest of a control-file line keeps at most this many characters.
inline constexpr size_t CONTROL_VALUE_LENGTH = 80;
// The control file looked for when the named one cannot be opened.
inline constexpr std::string_view FALLBACK_CONTROL_FILE = "zorbel.ctl";

// Sets the control defaults, reads the command line, then the control file; ends the program
// (exit code 0) when neither file opens or a BBSTYPE or STATUS value is invalid.
void readControlFile(Door& door, std::string_view name);
// The n-th (1..3) blank-separated word, upper-cased; empty when there are fewer words.
std::string controlFileWord(std::string_view line, int n);
// Everything after the first word, blanks removed at both ends.
std::string controlFileRest(std::string_view line);

