// The command-line options. What the door does not understand it ignores.
#include "door/control/command_line.h"

#include <string>

#include "door/door.h"
#include "door/io/text_rules.h"

namespace {

void applyOption(Door& door, char letter, const std::string& value)
{
    switch (letter) {
    case 'B': door.port.lockedBaud = parseNumber(value); break;
    case 'C': door.port.callerPort = static_cast<uint8_t>(parseNumber(value)); break;
    case 'L': door.bbs.localSwitch = true; break;
    case 'M': door.bbs.controlSuffix = value; break;
    case 'N': door.bbs.nodeNumber = static_cast<uint8_t>(parseNumber(value)); break;
    case 'P': door.bbs.dropFilePath = value.ends_with('\\') ? value : value + '\\'; break;
    case 'R': door.environment.forceRip = true; break;
    case 'V': door.screen.localScreenOff = true; break;
    case 'W': door.environment.networkPresent = true; break;
    default: break;  // /E and unknown letters
    }
}

}  // namespace

void parseCommandLine(Door& door)
{
    door.bbs.localSwitch = false;
    door.bbs.dropFilePath.clear();
    door.bbs.controlSuffix.clear();
    for (const std::string& argument : door.pc.arguments()) {
        std::string word = upperCase(argument);
        if (word.size() < 2 || word[0] != '/') continue;
        applyOption(door, word[1], word.substr(2));
    }
}
