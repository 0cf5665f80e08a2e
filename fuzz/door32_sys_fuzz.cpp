// Any bytes as DOOR32.SYS: the reader returns with a local caller the rest of the door can use
// (this machine has no line on COM1), or ends the start with 1: for a file that is no
// DOOR32.SYS, and for a serial or telnet call, since this machine opens no descriptor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/io/error_report.h"
#include "door/dropfiles/drop_file.h"
#include "fuzz/startup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDoor fuzz("DOOR32.SYS", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz.door.bbs.bbsType = 15;
    try {
        readDropFile(fuzz.door);
    } catch (const pc::ProgramEnd& end) {
        if (end.code != EXIT_SETUP_ERROR) std::abort();
        return 0;
    }
    checkCaller(fuzz.door);
    if (!fuzz.door.port.localOnly || fuzz.door.port.callerPort != 0) std::abort();
    const uint8_t level = fuzz.door.caller.displayLevel;
    if (level != DISPLAY_PLAIN_TEXT && level != DISPLAY_ANSI && level != DISPLAY_RIP) std::abort();
    return 0;
}
