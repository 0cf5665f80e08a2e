// Any bytes as DOOR.SYS: the reader returns with a caller the rest of the door can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/dropfiles/drop_file.h"
#include "fuzz/startup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDoor fuzz("DOOR.SYS", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz.door.bbs.bbsType = 11;
    readDropFile(fuzz.door);
    checkCaller(fuzz.door);
    if (fuzz.door.port.localOnly != (fuzz.door.port.callerPort == 0)) std::abort();
    const uint8_t level = fuzz.door.caller.displayLevel;
    if (level != DISPLAY_PLAIN_TEXT && level != DISPLAY_ANSI && level != DISPLAY_RIP) std::abort();
    return 0;
}
