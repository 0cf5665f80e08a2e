// Any bytes as one of the text drop files (DORINFO, CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT,
// JUMPER.DAT, TRIBBS.SYS, INFO.BBS), chosen by the first byte: the reader returns with a
// caller the rest of the door can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/dropfiles/drop_file.h"
#include "fuzz/startup_fuzz_support.h"

namespace {

struct Reader {
    uint8_t bbsType;
    std::string_view file;
};
constexpr Reader READERS[] = {
    {3, "DORINFO1.DEF"}, {7, "DORINFO1.DEF"}, {5, "CHAIN.TXT"},   {9, "CALLINFO.BBS"},
    {12, "SFDOORS.DAT"}, {13, "JUMPER.DAT"},  {14, "TRIBBS.SYS"}, {8, "INFO.BBS"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const Reader& reader = READERS[data[0] % std::size(READERS)];
    FuzzDoor fuzz(reader.file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    fuzz.door.bbs.bbsType = reader.bbsType;
    readDropFile(fuzz.door);
    checkCaller(fuzz.door);
    return 0;
}
