// The charset probe's parser on arbitrary bytes, cut into reads at arbitrary places as the
// opening looks after each read: no crash, only a whole answer taken out, and the same answer
// and keys left however the bytes were cut.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/lines/charset_probe.h"

namespace {

// As the opening does: the bytes received so far, looked at after each read until an answer.
host::CharsetAnswer probe(std::span<const uint8_t> stream, size_t readSize, std::string& received)
{
    host::CharsetAnswer answer = host::CharsetAnswer::None;
    for (size_t at = 0; at < stream.size(); at += readSize) {
        std::span<const uint8_t> read = stream.subspan(at, std::min(readSize, stream.size() - at));
        received.append(reinterpret_cast<const char*>(read.data()), read.size());
        if (answer != host::CharsetAnswer::None) continue;
        const size_t before = received.size();
        answer = host::takeCharsetAnswer(received);
        const size_t taken = before - received.size();
        // ESC [ row ; column R, each number one to five digits; nothing taken without one.
        if (answer == host::CharsetAnswer::None ? taken != 0 : taken < 6 || taken > 14) std::abort();
    }
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    const size_t readSize = bytes[0] % 16 + 1;
    std::span<const uint8_t> stream(bytes + 1, size - 1);
    std::string split;
    host::CharsetAnswer splitAnswer = probe(stream, readSize, split);
    std::string whole;
    host::CharsetAnswer wholeAnswer = probe(stream, stream.size() + 1, whole);
    // Answers cannot overlap (each holds one ESC), so the first whole one is the same.
    if (splitAnswer != wholeAnswer || split != whole) std::abort();
    return 0;
}
