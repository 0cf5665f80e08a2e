// The control file: defaults, then the command line, then keyword lines, then /L.
#include "door/control/control_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "door/console/local_console.h"
#include "door/control/command_line.h"
#include "door/io/error_report.h"
#include "door/door.h"
#include "door/io/dos_text_file.h"
#include "door/io/text_rules.h"

namespace {

constexpr size_t CONTROL_NAME_LENGTH = 79;
constexpr std::string_view INVALID_PARAMETER = "Invalid parameter";

constexpr std::array<std::pair<std::string_view, uint8_t>, 15> BBS_TYPES{{
    {"LOCAL", 1},
    {"QUICK", 3},
    {"PCB12", 4},
    {"WWIV", 5},
    {"PCB15", 6},
    {"RBBS", 7},
    {"PHOENIX", 8},
    {"CALLINFO", 9},
    {"PCB14", 10},
    {"WC30", 11},
    {"DOORSYS", 11},
    {"SPITFIRE", 12},
    {"2AM", 13},
    {"TRIBBS", 14},
    {"DOOR32", 15},
}};

std::string_view skipBlanks(std::string_view text)
{
    size_t at = text.find_first_not_of(' ');
    return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

// What follows the first word and the blanks after it.
std::string_view afterFirstWord(std::string_view text)
{
    size_t blank = text.find(' ');
    return blank == std::string_view::npos ? std::string_view() : skipBlanks(text.substr(blank));
}

std::string cutValue(std::string_view text) { return std::string(text.substr(0, CONTROL_VALUE_LENGTH)); }

// The control file's fields take their records' defaults: the BBS's whole record, which the
// command line read next fills in, and the others' few fields that the file sets.
void setDefaults(Door& door)
{
    door.bbs = BbsState{};
    door.status.statusLineOn = StatusState{}.statusLineOn;
    door.screen.localColour = ScreenState{}.localColour;
    door.screen.localScreenOff = ScreenState{}.localScreenOff;
    door.environment.networkPresent = EnvironmentState{}.networkPresent;
    door.port.fossilChosen = PortState{}.fossilChosen;
    door.port.lockedBaud = PortState{}.lockedBaud;
}

// The given name with the /M suffix between its base name and its extension.
std::string controlFileName(std::string_view given, std::string_view suffix)
{
    std::string_view name = given.substr(0, CONTROL_NAME_LENGTH);
    size_t directoryEnd = name.find_last_of("\\/:");
    size_t baseStart = directoryEnd == std::string_view::npos ? 0 : directoryEnd + 1;
    size_t dot = name.find('.', baseStart) == std::string_view::npos ? name.size() : name.rfind('.');
    return std::string(name.substr(0, dot)) + std::string(suffix) + std::string(name.substr(dot));
}

// False when the line names a BBSTYPE or STATUS value that does not exist.
bool applyLine(Door& door, std::string_view line)
{
    std::string keyword = controlFileWord(line, 1);
    std::string value = controlFileWord(line, 2);
    if (keyword == "SYSOPFIRST") {
        door.bbs.sysopFirstName = controlFileRest(line);
    } else if (keyword == "SYSOPLAST") {
        door.bbs.sysopLastName = controlFileRest(line);
    } else if (keyword == "BBSNAME") {
        door.bbs.bbsName = controlFileRest(line);
    } else if (keyword == "BBSTYPE") {
        for (const auto& [word, code] : BBS_TYPES) {
            if (word == value) {
                door.bbs.bbsType = code;
                return true;
            }
        }
        return false;
    } else if (keyword == "STATUS") {
        if (value != "ON" && value != "OFF") return false;
        door.status.statusLineOn = value == "ON";
    } else if (keyword == "FOSSIL") {
        door.port.fossilChosen = true;
    } else if (keyword == "XFOSSIL") {
        door.port.fossilChosen = true;
        door.port.fossilPreopened = true;
    } else if (keyword == "LOCKBAUD") {
        door.port.lockedBaud = parseNumber(value);
    } else if (keyword.size() == 5 && keyword.starts_with("PORT") && keyword[4] >= '1' && keyword[4] <= '4') {
        size_t entry = static_cast<size_t>(keyword[4] - '1');
        door.port.configuredBase[entry] = static_cast<uint16_t>(parseNumber("$" + value));
        door.port.configuredIrq[entry] = static_cast<uint8_t>(parseNumber(controlFileWord(line, 3)));
    } else if (keyword == "STATFORE") {
        door.status.statusForeground = static_cast<uint8_t>(parseNumber(value));
    } else if (keyword == "STATBACK") {
        door.status.statusBackground = static_cast<uint8_t>(parseNumber(value));
    } else if (keyword == "MAXTIME") {
        door.bbs.maxTime = static_cast<uint16_t>(parseNumber(value));
    } else if (keyword == "COLOR") {
        door.screen.localColour = true;
    } else if (keyword == "MONO") {
        door.screen.localColour = false;
    } else if (keyword == "COLOR1") {
        door.bbs.colour1 = true;
    } else if (keyword == "COMPORT") {
        door.port.callerPort = static_cast<uint8_t>(parseNumber(value));
    } else if (keyword == "PAUSECODE") {
        door.bbs.pauseCode = controlFileRest(line);
    }
    return true;  // a keyword not in the table is ignored
}

bool isComment(std::string_view line)
{
    return line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';') || controlFileWord(line, 1).empty();
}

}  // namespace

void readControlFile(Door& door, std::string_view name)
{
    setDefaults(door);
    parseCommandLine(door);
    std::string fileName = controlFileName(name, door.bbs.controlSuffix);
    std::optional<DosTextFile> file;
    file.emplace(door, fileName);
    if (!file->isOpen()) file.emplace(door, FALLBACK_CONTROL_FILE);
    if (!file->isOpen()) fatalError(door, "Configuration file, " + fileName + ", is missing!");
    std::string line;
    for (;;) {
        DosTextFile::Read read = file->readLine(line, TEXT_LINE_LENGTH);
        if (read == DosTextFile::Read::EndOfFile) break;
        // A file that cannot be read to its end cannot be trusted to have set what it meant to.
        if (read == DosTextFile::Read::Error) fatalError(door, "Configuration file, " + fileName + ", cannot be read!");
        if (isComment(line)) continue;
        if (!applyLine(door, line)) fatalError(door, INVALID_PARAMETER, 0, fileName + ": " + line);
    }
    if (door.bbs.localSwitch) door.bbs.bbsType = 1;
}

std::string controlFileWord(std::string_view line, int n)
{
    std::string_view text = skipBlanks(line);
    for (int word = 1; word < n; ++word) text = afterFirstWord(text);
    text = text.substr(0, text.find(' '));
    return upperCase(cutValue(text));
}

std::string controlFileRest(std::string_view line)
{
    std::string_view rest = afterFirstWord(skipBlanks(line));
    return cutValue(trimSpaces(rest, TrimEnds::Trailing));
}
