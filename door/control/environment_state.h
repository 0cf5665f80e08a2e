// What the door found about the machine it runs on (multitasker detection, command line).
#pragma once

#include <cstdint>

struct EnvironmentState {
    uint8_t multitasker = 0;
    bool networkPresent = false;
    bool forceRip = false;
};
