// A terminal that nobody reads, as a BBS's own pty behind a door: filled until it takes nothing.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace test_support {

// Writes to the terminal until it takes nothing more, also once the kernel has moved what it
// holds on; false when the terminal cannot be opened.
inline bool fillTerminal(const std::string& name)
{
    const int filler = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (filler < 0) return false;
    const std::string junk(4096, 'j');
    for (bool took = true; took;) {
        took = false;
        for (size_t chunk : {junk.size(), size_t{1}}) {
            while (write(filler, junk.data(), chunk) > 0) took = true;
        }
        usleep(20'000);
    }
    close(filler);
    return true;
}

}  // namespace test_support
