// What DOS keeps for the program: its version, the command line, the drives and the current
// directory, the open files, the standard error kept for the host, the exit chain and the
// last program's end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/program_end.h"

namespace pc {

struct OpenFile;  // pc/open_file.h

struct DosState {
    uint8_t versionMajor = 6;
    uint8_t versionMinor = 22;
    std::vector<std::string> arguments;
    std::array<std::string, 26> drives;
    std::string currentDirectory = ".";
    std::vector<std::unique_ptr<OpenFile>> files;
    std::string standardError;
    ExitProc exitProc;
    // The last program's end as 4Dh reports it: the termination type in AH, the code in AL.
    uint16_t returnCode = 0;
};

}  // namespace pc
