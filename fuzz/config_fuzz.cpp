// Any bytes as QUENDRIX.CFG and as the tagline file (the input split at its first NUL): both
// are read without an end of the program, and every value keeps its field's limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/chat_state.h"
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
    ChatApp chat;
    fuzz.run([&] {
        readConfig(fuzz.door, chat);
        // The file names in the configuration are the fuzzer's: only the fixture's are read.
        chat.taglinePath = "TAGLINES.TXT";
        chat.photoDir = "";
        loadTaglines(fuzz.door, chat);
        scanPhotos(fuzz.door, chat);
    });
    if (chat.taglineCount < 1 || chat.taglineCount > TAGLINE_CAPACITY) std::abort();
    for (int i = 0; i < chat.taglineCount; ++i) {
        if (chat.taglines[static_cast<size_t>(i)].size() > 80) std::abort();
    }
    if (chat.photoCount != 0) std::abort();  // the fuzz directory holds no *.ANS
    if (chat.chatGreeting.size() > 255 || chat.shellNotice.size() > 255 || chat.doorDir.size() > 255) std::abort();
    return 0;
}
