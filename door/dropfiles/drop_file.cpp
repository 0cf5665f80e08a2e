// The drop-file selection, its finishing rules and the shared text helpers.
#include "door/dropfiles/drop_file.h"

#include <limits>

#include "door/control/control_file.h"
#include "door/dropfiles/callinfo_bbs.h"
#include "door/dropfiles/chain_txt.h"
#include "door/dropfiles/door_sys.h"
#include "door/dropfiles/dorinfo.h"
#include "door/dropfiles/info_bbs.h"
#include "door/dropfiles/local_logon.h"
#include "door/dropfiles/pcboard_sys.h"
#include "door/dropfiles/sfdoors_dat.h"
#include "door/dropfiles/tribbs_jumper.h"
#include "door/io/dos_text_file.h"

namespace {

void runReader(Door& door)
{
    switch (door.state.bbsType) {
    case 1: localLogon(door); break;
    case 3:
    case 7: readDorinfo(door); break;
    case 4: readPcboardSys12(door); break;
    case 5: readChainTxt(door); break;
    case 6:
    case 10: readPcboardSys14(door); break;
    case 8: readInfoBbs(door); break;
    case 9: readCallinfoBbs(door); break;
    case 11: readDoorSys(door); break;
    case 12: readSfdoorsDat(door); break;
    case 13: readJumperDat(door); break;
    case 14: readTribbsSys(door); break;
    default: break;  // a number with no reader reads no file
    }
}

bool isBlank(char ch, Blanks blanks) { return ch == ' ' || (blanks == Blanks::SpaceOrNul && ch == '\0'); }

int hexDigit(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

void readDropFile(Door& door)
{
    DoorState& state = door.state;
    state.dropFileBaud = 0;
    runReader(door);
    state.callerFirstName = upperCase(state.callerFirstName);
    state.callerLastName = upperCase(state.callerLastName);
    if (state.nodeNumber == 0) state.nodeNumber = 1;
    state.inputField = state.displayLevel >= 3;
    if (state.timeLimit > static_cast<int32_t>(state.maxTime)) state.timeLimit = static_cast<int16_t>(state.maxTime);
}

void fatalError(Door& door, std::string_view message)
{
    showStartupError(door, message);
    endProgram(door, 0);
}

std::string upperCase(std::string_view text)
{
    std::string result(text);
    for (char& ch : result) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return result;
}

int32_t parseNumber(std::string_view text)
{
    size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    if (at == text.size()) return 0;
    // The magnitude may reach 2^31 only for the negative limit.
    constexpr int64_t LIMIT = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        int digit = base == 16 ? hexDigit(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
        if (digit < 0) return 0;
        magnitude = magnitude * base + digit;
        if (magnitude > LIMIT) return 0;
    }
    if (!negative && magnitude == LIMIT) return 0;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string decimalText(int32_t number) { return std::to_string(number); }

SplitName splitName(std::string_view fullName, Blanks blanks)
{
    SplitName name;
    bool firstEnded = false;
    for (char ch : fullName) {
        if (isBlank(ch, blanks)) {
            firstEnded = true;
        } else if (firstEnded) {
            name.last.push_back(ch);
        } else {
            name.first.push_back(ch);
        }
    }
    return name;
}

std::string_view trimSpaces(std::string_view text, TrimEnds ends, Blanks blanks, size_t keep)
{
    if (ends != TrimEnds::Trailing) {
        while (text.size() > keep && isBlank(text.front(), blanks)) text.remove_prefix(1);
    }
    if (ends != TrimEnds::Leading) {
        while (text.size() > keep && isBlank(text.back(), blanks)) text.remove_suffix(1);
    }
    return text;
}

DropFileLines readDropFileLines(Door& door, std::string_view fileName, int count, std::string_view failure)
{
    DosTextFile file(door, door.state.dropFilePath.str() + std::string(fileName));
    if (!file.isOpen()) fatalError(door, failure);
    DropFileLines out;
    out.lines.assign(static_cast<size_t>(count), std::string());
    for (std::string& line : out.lines) {
        DosTextFile::Read read = file.readLine(line, TEXT_LINE_LENGTH);
        if (read == DosTextFile::Read::Error) fatalError(door, failure);
        if (read == DosTextFile::Read::EndOfFile) {
            line.clear();
            break;
        }
    }
    return out;
}
