// The text rules that the readers of the door's files share: the control file, the command
// line, the drop files and the chat's configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest line a text drop file or the control file gives; the rest of a line is skipped.
inline constexpr size_t TEXT_LINE_LENGTH = 255;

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
