// One drop file per BBS type, each for the fixture's caller on COM1 at a known speed with 45
// minutes left and ANSI, written as that BBS writes it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/door_directory.h"

struct DropFileCase {
    const char* bbsType;  // the control file's BBSTYPE value
    std::string fileName;
    std::string contents;
    bool needsComPort = false;  // the format names no port: the control file's COMPORT gives it
};

std::vector<DropFileCase> dropFileCases();
void PrintTo(const DropFileCase& dropFile, std::ostream* out);

// A text drop file of count lines, empty but for the given ones (1-based).
std::string textDropFile(int count, const std::vector<std::pair<int, std::string>>& lines);
