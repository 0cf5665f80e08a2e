// DORINFOx.DEF: lines 4 (port), 5 (speed and BAUD), 7 and 8 (names), 10 (graphics),
// 11 (security), 12 (minutes). QUICK counts the graphics value one higher.
#include "door/dropfiles/dorinfo.h"

#include <algorithm>
#include <string>

#include "door/door.h"
#include "door/dropfiles/drop_file.h"

namespace {

constexpr int LINES_READ = 12;
constexpr uint8_t BBS_TYPE_QUICK = 3;

// One leading space, then every trailing space.
std::string_view trimmed(std::string_view line)
{
    if (line.starts_with(' ')) line.remove_prefix(1);
    return trimSpaces(line, TrimEnds::Trailing);
}

// The text in front of the blank before "BAUD": "2400 BAUD,N,8,1" gives 2400.
std::string speedText(std::string_view line)
{
    std::string upper = upperCase(line);
    size_t baud = upper.find("BAUD");
    std::string text = baud == std::string::npos || baud < 2 ? std::string() : upper.substr(0, baud - 1);
    if (text.starts_with(' ')) text.erase(0, 1);
    return text;
}

}  // namespace

void readDorinfo(Door& door)
{
    if (door.bbs.bbsType == BBS_TYPE_QUICK) door.bbs.colour1 = true;
    std::string name = "DORINFO" + decimalText(door.bbs.nodeNumber) + ".DEF";
    DropFileLines file = readDropFileLines(door, name, LINES_READ, "Can't open " + name);
    door.port.localOnly = false;
    std::string_view portLine = file.line(4);
    door.port.callerPort = static_cast<uint8_t>(parseNumber(portLine.size() < 4 ? std::string_view() : portLine.substr(3, 1)));
    if (door.port.callerPort == 0) door.port.localOnly = true;

    std::string speed = speedText(file.line(5));
    door.caller.dropFileBaud = parseNumber(speed);
    if (speed == "LOCA" || speed == "LOCAL" || door.caller.dropFileBaud == 0) door.port.localOnly = true;

    door.caller.firstName = file.line(7);
    door.caller.lastName = file.line(8);
    int level = (parseNumber(trimmed(file.line(10))) & 0xFF) + 1 + (door.bbs.colour1 ? 1 : 0);
    // The file display knows levels up to RIP; a graphics value beyond it is held there.
    door.caller.displayLevel = static_cast<uint8_t>(std::min<int>(level, DISPLAY_RIP));
    door.caller.securityLevel = static_cast<uint16_t>(parseNumber(trimmed(file.line(11))));
    door.caller.timeLimit = static_cast<int16_t>(parseNumber(trimmed(file.line(12))));
}
