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
    consoleWriteLine(door, "Opening file \"Chain.txt\"");
    DropFileLines file = readDropFileLines(door, "chain.txt", LINES_READ, "Error in opening \"Chain.txt\"");

    SplitName caller = splitName(file.line(2));
    door.caller.firstName = caller.first;
    door.caller.lastName = caller.last;
    door.caller.securityLevel = static_cast<uint16_t>(parseNumber(file.line(11)));
    bool plainText = file.line(14) == "0";
    door.caller.displayLevel = plainText ? DISPLAY_PLAIN_TEXT : DISPLAY_ANSI;
    door.caller.inputField = !plainText;
    door.port.localOnly = file.line(15) == "0";
    door.caller.timeLimit = static_cast<int16_t>(secondsLeft(file.line(16)) / 60);
    door.caller.dropFileBaud = parseNumber(file.line(20));
    door.port.callerPort = static_cast<uint8_t>(parseNumber(file.line(21)));
    door.bbs.bbsName = file.line(22);
    SplitName sysop = splitName(file.line(23));
    door.bbs.sysopFirstName = sysop.first;
    door.bbs.sysopLastName = sysop.last;
}
