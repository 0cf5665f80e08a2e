// The drop-file selection, its finishing rules and the reading of a text drop file.
#include "door/dropfiles/drop_file.h"

#include "door/dropfiles/callinfo_bbs.h"
#include "door/dropfiles/chain_txt.h"
#include "door/dropfiles/door32_sys.h"
#include "door/dropfiles/door_sys.h"
#include "door/dropfiles/dorinfo.h"
#include "door/dropfiles/info_bbs.h"
#include "door/dropfiles/local_logon.h"
#include "door/dropfiles/older_drop_file.h"
#include "door/dropfiles/pcboard_sys.h"
#include "door/dropfiles/sfdoors_dat.h"
#include "door/dropfiles/tribbs_jumper.h"
#include "door/io/dos_text_file.h"

namespace {

void runReader(Door& door)
{
    switch (door.bbs.bbsType) {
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
    case 15: readDoor32Sys(door); break;
    default: break;  // a number with no reader reads no file
    }
}

}  // namespace

void readDropFile(Door& door)
{
    door.caller.dropFileBaud = 0;
    runReader(door);
    door.caller.firstName = upperCase(door.caller.firstName);
    door.caller.lastName = upperCase(door.caller.lastName);
    if (door.bbs.nodeNumber == 0) door.bbs.nodeNumber = 1;
    door.caller.inputField = door.caller.displayLevel >= DISPLAY_ANSI;
    if (door.caller.timeLimit > static_cast<int32_t>(door.bbs.maxTime)) {
        door.caller.timeLimit = static_cast<int16_t>(door.bbs.maxTime);
    }
}

std::string lookedIn(Door& door, std::string_view dosPath)
{
    std::string linuxPath;
    door.pc.resolvePath(dosPath, linuxPath, false);
    return "looked for " + (linuxPath.empty() ? std::string(dosPath) : linuxPath);
}

DropFileLines readDropFileLines(Door& door, std::string_view fileName, int count, std::string_view failure)
{
    const std::string path = door.bbs.dropFilePath.str() + std::string(fileName);
    DosTextFile file(door, path);
    if (!file.isOpen()) fatalError(door, failure, 0, lookedIn(door, path));
    sayIfOlderThanAnother(door, fileName);
    DropFileLines out;
    out.lines.assign(static_cast<size_t>(count), std::string());
    for (std::string& line : out.lines) {
        DosTextFile::Read read = file.readLine(line, TEXT_LINE_LENGTH);
        if (read == DosTextFile::Read::Error) fatalError(door, failure, 0, lookedIn(door, path));
        if (read == DosTextFile::Read::EndOfFile) {
            line.clear();
            break;
        }
        ++out.present;
    }
    return out;
}
