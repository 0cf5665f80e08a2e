// Any bytes as PCBOARD.SYS, read as PCB12, PCB14 or PCB15 as the first byte says: a record
// or an end with exit code 0, never a read past the bytes there are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/dropfiles/drop_file.h"
#include "fuzz/startup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    constexpr uint8_t BBS_TYPES[] = {4, 6, 10};
    uint8_t bbsType = BBS_TYPES[data[0] % 3];
    FuzzDoor fuzz("PCBOARD.SYS", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    fuzz.door.bbs.bbsType = bbsType;
    bool returned = false;
    fuzz.run([&] {
        readDropFile(fuzz.door);
        returned = true;
    });
    if (returned != (size - 1 >= 128)) std::abort();
    if (!returned) return 0;
    checkCaller(fuzz.door);
    if (bbsType == 4 && (fuzz.door.caller.timeLimit < 0 || fuzz.door.caller.timeLimit > 255)) std::abort();
    if (bbsType != 4 && fuzz.door.port.localOnly != (fuzz.door.port.callerPort == 0 || fuzz.door.caller.dropFileBaud == 0)) std::abort();
    return 0;
}
