// Any bytes as the control file: read to the end or refused with exit code 0, and every
// line's words and rest keep their limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/control/control_file.h"
#include "fuzz/startup_fuzz_support.h"

namespace {

void checkLineParts(std::string_view line)
{
    for (int n = 1; n <= 3; ++n) {
        std::string word = controlFileWord(line, n);
        if (word.size() > CONTROL_VALUE_LENGTH || word.find(' ') != std::string::npos) std::abort();
        if (word.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) std::abort();
    }
    std::string rest = controlFileRest(line);
    // A rest cut to its 80 characters may end in a blank; one that was not cut may not.
    if (rest.size() > CONTROL_VALUE_LENGTH || rest.starts_with(' ')) std::abort();
    if (rest.ends_with(' ') && rest.size() < CONTROL_VALUE_LENGTH) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        checkLineParts(text.substr(start, end - start));
        start = end + 1;
    }
    FuzzDoor fuzz("QUENDRIX.CTL", text);
    fuzz.run([&] { readControlFile(fuzz.door, "QUENDRIX.CTL"); });
    if (fuzz.door.bbs.bbsType == 2 || fuzz.door.bbs.bbsType > 14) std::abort();
    return 0;
}
