// Any bytes as QUENDRIX.CFG and as the tagline file (the input split at its first NUL): both
// are read without an end of the program, and every value keeps its field's limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config.h"
#include "fuzz/startup_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\0');
    std::string_view config = text.substr(0, split);
    std::string_view taglines = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    std::ofstream(fuzzDirectory() + "/TAGLINES.TXT", std::ios::binary | std::ios::trunc)
        .write(taglines.data(), static_cast<std::streamsize>(taglines.size()));
    FuzzDoor fuzz("QUENDRIX.CFG", config);
    fuzz.run([&] {
        readConfig(fuzz.door);
        // The file names in the configuration are the fuzzer's: only the fixture's are read.
        fuzz.door.state.taglinePath = "TAGLINES.TXT";
        fuzz.door.state.photoDir = "";
        loadTaglines(fuzz.door);
        scanPhotos(fuzz.door);
    });
    if (fuzz.door.state.taglineCount < 1 || fuzz.door.state.taglineCount > TAGLINE_CAPACITY) std::abort();
    for (int i = 0; i < fuzz.door.state.taglineCount; ++i) {
        if (fuzz.door.state.taglines[static_cast<size_t>(i)].size() > 80) std::abort();
    }
    if (fuzz.door.state.photoCount != 0) std::abort();  // the fuzz directory holds no *.ANS
    if (fuzz.door.state.chatGreeting.size() > 255 || fuzz.door.state.shellNotice.size() > 255 || fuzz.door.state.doorDir.size() > 255) std::abort();
    return 0;
}
