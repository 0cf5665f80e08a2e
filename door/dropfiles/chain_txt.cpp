// CHAIN.TXT: the caller (lines 2, 11, 14, 15, 16, 20, 21), the BBS name (22) and the sysop (23).
#include "door/dropfiles/chain_txt.h"

#include <string>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 23;

// Seconds as WWIV writes them, "3600.00": the three characters in front of the last one go,
// which leaves the whole seconds when there are two decimals.
uint16_t secondsLeft(std::string_view line)
{
    std::string text(trimSpaces(line, TrimEnds::Leading));
    if (text.size() >= 4) text.erase(text.size() - 4, 3);
    return static_cast<uint16_t>(parseNumber(text));
}

}  // namespace

void readChainTxt(Door& door)
{
    DoorState& state = door.state;
    consoleWriteLine(door, "Opening file \"Chain.txt\"");
    DropFileLines file = readDropFileLines(door, "chain.txt", LINES_READ, "Error in opening \"Chain.txt\"");

    SplitName caller = splitName(file.line(2));
    state.callerFirstName = caller.first;
    state.callerLastName = caller.last;
    state.securityLevel = static_cast<uint16_t>(parseNumber(file.line(11)));
    bool plainText = file.line(14) == "0";
    state.displayLevel = plainText ? 1 : 3;
    state.inputField = !plainText;
    state.localOnly = file.line(15) == "0";
    state.timeLimit = static_cast<int16_t>(secondsLeft(file.line(16)) / 60);
    state.dropFileBaud = parseNumber(file.line(20));
    state.comPort = static_cast<uint8_t>(parseNumber(file.line(21)));
    state.bbsName = file.line(22);
    SplitName sysop = splitName(file.line(23));
    state.sysopFirstName = sysop.first;
    state.sysopLastName = sysop.last;
}
