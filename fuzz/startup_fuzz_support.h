// A door on a fresh emulated PC whose drive C and current directory is one temporary
// directory per fuzz run, for the start-up readers' fuzz targets.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "door/control/startup.h"
#include "door/door.h"
#include "pc/pc.h"
#include "pc/program_end.h"
#include "pc/virtual_clock.h"

// The directory the fuzz target's files are written to, made once.
inline const std::string& fuzzDirectory()
{
    static const std::string directory = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendrix-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return directory;
}

struct FuzzDoor {
    explicit FuzzDoor(std::string_view fileName, std::string_view contents)
    {
        std::ofstream(fuzzDirectory() + "/" + std::string(fileName), std::ios::binary | std::ios::trunc)
            .write(contents.data(), static_cast<std::streamsize>(contents.size()));
        machine.setDrive('C', fuzzDirectory());
        machine.setCurrentDirectory(fuzzDirectory());
        installControlHooks(door);
    }

    // Runs body; every end of the program it may take must have exit code 0.
    template <class Body>
    void run(Body&& body)
    {
        try {
            body();
        } catch (const pc::ProgramEnd& end) {
            if (end.code != 0) std::abort();
        }
    }

    pc::VirtualClock clock;
    pc::Pc machine{clock};
    Door door{machine};
};

// The caller fields every reader leaves behind after the finishing rules.
inline void checkCaller(const Door& door)
{
    for (std::string_view name : {door.caller.firstName.view(), door.caller.lastName.view()}) {
        if (name.size() > 30 || name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos) std::abort();
    }
    if (door.bbs.nodeNumber == 0) std::abort();
    if (door.caller.inputField != (door.caller.displayLevel >= DISPLAY_ANSI)) std::abort();
    if (door.caller.timeLimit > static_cast<int32_t>(door.bbs.maxTime)) std::abort();
    if (door.caller.displayLevel < DISPLAY_PLAIN_TEXT || door.caller.displayLevel > DISPLAY_RIP) std::abort();
}
