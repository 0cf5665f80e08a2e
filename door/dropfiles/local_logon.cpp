// The local logon: a box, the name prompt with the sysop's name as the default, and a second
// prompt when only one name was typed.
#include "door/dropfiles/local_logon.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/io/text_rules.h"

namespace {

constexpr size_t BOX_INSIDE = 31;

// A line of the box: a corner or a side at each end.
std::string boxLine(char left, std::string_view inside, char right)
{
    return left + std::string(inside) + right;
}

std::string promptedLine(Door& door)
{
    consoleWrite(door, ">");
    return consoleReadLine(door, TEXT_LINE_LENGTH);
}

// The first command-line word, when it is a positive number, is the node.
void takeNodeFromCommandLine(Door& door)
{
    const auto& arguments = door.pc.arguments();
    if (arguments.empty()) return;
    int32_t node = parseNumber(arguments.front());
    if (static_cast<int16_t>(node) > 0) door.bbs.nodeNumber = static_cast<uint8_t>(node);
}

}  // namespace

void localLogon(Door& door)
{
    takeNodeFromCommandLine(door);
    door.port.localOnly = true;
    consoleWriteLine(door, "");
    const std::string rule(BOX_INSIDE, '\xC4');
    consoleWriteLine(door, boxLine('\xDA', rule, '\xBF'));
    consoleWriteLine(door, boxLine('\xB3', "          Local Logon          ", '\xB3'));
    consoleWriteLine(door, boxLine('\xC0', rule, '\xD9'));
    consoleWriteLine(door, "");
    // A sysop at another terminal sees what the door waits for (the machine passes it on).
    door.pc.reportCall({door.bbs.nodeNumber, "", pc::CallState::WaitingForName, "", ""});
    consoleWriteLine(door, "Please enter your name below (or leave blank for " + door.bbs.sysopFirstName.str() + " " +
                               door.bbs.sysopLastName.str() + "):");
    std::string typed = promptedLine(door);
    if (typed.empty()) {
        door.caller.firstName = upperCase(door.bbs.sysopFirstName);
        door.caller.lastName = upperCase(door.bbs.sysopLastName);
    } else {
        SplitName name = splitName(upperCase(typed));
        door.caller.firstName = name.first;
        door.caller.lastName = name.last;
        if (door.caller.lastName.empty()) {
            consoleWriteLine(door, "Please enter your last name:");
            door.caller.lastName = upperCase(promptedLine(door));
        }
    }
    door.caller.displayLevel = DISPLAY_ANSI;
    door.caller.timeLimit = 120;
    door.caller.securityLevel = 255;
}
