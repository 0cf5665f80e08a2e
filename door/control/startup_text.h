// The text rules the control file, the command line and the drop-file readers share, and the
// start-up error they end on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"

// The longest line a text drop file or the control file gives; the rest of a line is skipped.
inline constexpr size_t TEXT_LINE_LENGTH = 255;

// Bells, "ERROR: " and the message, bells, and a 2000 ms wait, on the local screen; the same
// line on standard error, with ": " and logDetail when given (what the log's reader needs to
// find the fault, beyond the screen's words).
void showStartupError(Door& door, std::string_view message, std::string_view logDetail = {});
// The exit code of a door that cannot run as it is set up (a port without a line); every
// other start-up error gives the caller back to the BBS with 0.
inline constexpr int EXIT_SETUP_ERROR = 1;

// Shows the message as a start-up error and ends the program with the exit code.
[[noreturn]] void fatalError(Door& door, std::string_view message, int exitCode = 0, std::string_view logDetail = {});

// Only the letters a to z change.
std::string upperCase(std::string_view text);
// Whether a number may also be "$" and hexadecimal digits, or only decimal digits.
enum class NumberForms : uint8_t { DecimalOrHex, DecimalOnly };
// Leading spaces, an optional sign, then decimal digits or "$" and hexadecimal digits, and
// nothing else; any fault, a trailing space or a value outside 32 bits gives 0.
int32_t parseNumber(std::string_view text, NumberForms forms = NumberForms::DecimalOrHex);
// Decimal digits without leading zeros, with a minus sign when negative.
std::string decimalText(int32_t number);

// What separates or pads a name: spaces only, or spaces and NUL bytes.
enum class Blanks : uint8_t { Space, SpaceOrNul };

struct SplitName {
    std::string first;
    std::string last;
};
// Everything before the first blank is the first name; every other character after it is the
// last name, blanks dropped: "JOHN VAN DYKE" gives JOHN and VANDYKE.
SplitName splitName(std::string_view fullName, Blanks blanks = Blanks::Space);

enum class TrimEnds : uint8_t { Leading, Trailing, Both };
// Removes blanks at the given ends, leaving at least keep characters.
std::string_view trimSpaces(std::string_view text, TrimEnds ends, Blanks blanks = Blanks::Space, size_t keep = 0);
