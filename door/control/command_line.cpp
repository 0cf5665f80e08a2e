// The command-line options. What the door does not understand it ignores.
#include "door/control/command_line.h"

#include <string>

#include "door/door.h"
#include "door/control/startup_text.h"

namespace {

void applyOption(DoorState& state, char letter, const std::string& value)
{
    switch (letter) {
    case 'B': state.lockedBaud = parseNumber(value); break;
    case 'C': state.comPort = static_cast<uint8_t>(parseNumber(value)); break;
    case 'L': state.localSwitch = true; break;
    case 'M': state.controlSuffix = value; break;
    case 'N': state.nodeNumber = static_cast<uint8_t>(parseNumber(value)); break;
    case 'P': state.dropFilePath = value.ends_with('\\') ? value : value + '\\'; break;
    case 'R': state.forceRip = true; break;
    case 'V': state.localScreenOff = true; break;
    case 'W': state.networkPresent = true; break;
    default: break;  // /E and unknown letters
    }
}

}  // namespace

void parseCommandLine(Door& door)
{
    DoorState& state = door.state;
    state.localSwitch = false;
    state.dropFilePath.clear();
    state.controlSuffix.clear();
    for (const std::string& argument : door.pc.arguments()) {
        std::string word = upperCase(argument);
        if (word.size() < 2 || word[0] != '/') continue;
        applyOption(state, word[1], word.substr(2));
    }
}
