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
    if (fuzz.door.caller.displayLevel != 1 && fuzz.door.caller.displayLevel != 3 && fuzz.door.caller.displayLevel != 5) std::abort();
    return 0;
}
