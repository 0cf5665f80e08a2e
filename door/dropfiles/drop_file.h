// The drop-file selection, the finishing rules every reader shares, and the text helpers the
// control file, the command line and the readers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"

// The longest line a text drop file or the control file gives; the rest of a line is skipped.
inline constexpr size_t TEXT_LINE_LENGTH = 255;

// Runs the reader that bbsType selects, then upper-cases the caller's names, makes node 0
// node 1, sets inputField from displayLevel and holds timeLimit to maxTime.
void readDropFile(Door& door);

// Shows the message as a start-up error and ends the program with exit code 0.
[[noreturn]] void fatalError(Door& door, std::string_view message);

// Only the letters a to z change.
std::string upperCase(std::string_view text);
// Leading spaces, an optional sign, then decimal digits or "$" and hexadecimal digits, and
// nothing else; any fault, a trailing space or a value outside 32 bits gives 0.
int32_t parseNumber(std::string_view text);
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

// Lines 1 to count of a text drop file; lines past the end of the file read as empty.
struct DropFileLines {
    std::vector<std::string> lines;
    // 1-based, as the formats number their lines.
    std::string_view line(int number) const { return lines[static_cast<size_t>(number - 1)]; }
};
// The file fileName in dropFilePath; when it cannot be opened or read, a fatalError with the
// failure message.
DropFileLines readDropFileLines(Door& door, std::string_view fileName, int count, std::string_view failure);
