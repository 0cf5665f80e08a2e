// A drop file left by an earlier call: a BBS that writes one format never deletes the other,
// so a door set up to read the wrong one reads the last caller of that format.
#pragma once

#include <string_view>

struct Door;

// When another drop file in dropFilePath is newer than fileName (the one the door reads), says
// so on the error lines, naming both with their ages.
void sayIfOlderThanAnother(Door& door, std::string_view fileName);
