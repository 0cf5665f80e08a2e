// Any words as the door's command line (split at NUL and newline, and by the machine at
// blanks): never an end, never a complaint, and every field the options set within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/control/command_line.h"
#include "door/door.h"
#include "pc/pc.h"
#include "pc/virtual_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find_first_of(std::string_view("\0\n", 2), start);
        if (end == std::string_view::npos) end = text.size();
        words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    pc::VirtualClock clock;
    pc::Pc machine(clock);
    machine.setCommandLine(words);
    Door door(machine);
    parseCommandLine(door);
    if (door.bbs.controlSuffix.size() > 2) std::abort();
    // A drop-file path is upper-cased and ends in exactly the one backslash it was given or got.
    std::string_view path = door.bbs.dropFilePath.view();
    if (!path.empty() && !path.ends_with('\\') && path.size() < 255) std::abort();
    if (path.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos) std::abort();
    // The machine splits the words at blanks, as DOS splits a command tail.
    bool anyL = false;
    for (const std::string& word : machine.arguments()) {
        anyL = anyL || (word.size() >= 2 && word[0] == '/' && (word[1] == 'L' || word[1] == 'l'));
    }
    if (door.bbs.localSwitch != anyL) std::abort();
    return 0;
}
