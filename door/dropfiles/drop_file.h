// The drop-file selection, the finishing rules every reader shares, and the reading of a text
// drop file's lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/io/error_report.h"
#include "door/door.h"
#include "door/io/text_rules.h"

// Runs the reader that bbsType selects, then upper-cases the caller's names, makes node 0
// node 1, sets inputField from displayLevel and holds timeLimit to maxTime.
void readDropFile(Door& door);

// Lines 1 to count of a text drop file; lines past the end of the file read as empty.
struct DropFileLines {
    std::vector<std::string> lines;
    int present = 0;  // how many of them the file has
    // 1-based, as the formats number their lines.
    std::string_view line(int number) const { return lines[static_cast<size_t>(number - 1)]; }
};
// The file fileName in dropFilePath; when it cannot be opened or read, a fatalError with the
// failure message, whose error line names the Linux path looked in. A newer drop file beside
// it is said on the error lines.
DropFileLines readDropFileLines(Door& door, std::string_view fileName, int count, std::string_view failure);
// What the error line of a drop file that cannot be read adds: the Linux path looked in.
std::string lookedIn(Door& door, std::string_view dosPath);
