// The caller terminal's key filter on arbitrary bytes, cut into reads at arbitrary places and
// released at arbitrary pauses: no crash, no byte made up, the hold within its bound, and the
// same data however the bytes were cut when no pause came between them.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/lines/terminal_keys.h"

namespace {

// The first byte: the read size, and whether the line's pause comes after each read.
std::string filter(std::span<const uint8_t> stream, size_t readSize, bool pauses)
{
    host::TerminalKeys state;
    std::string data;
    for (size_t at = 0; at < stream.size(); at += readSize) {
        host::dropTerminalKeys(state, stream.subspan(at, std::min(readSize, stream.size() - at)), data);
        if (state.length > host::MAX_KEY_SEQUENCE || host::holdsTerminalKeys(state) != (state.length > 0)) std::abort();
        if (pauses) host::releaseTerminalKeys(state, data);
    }
    if (data.size() + state.length > stream.size()) std::abort();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    const size_t readSize = bytes[0] % 16 + 1;
    const bool pauses = bytes[0] & 0x80;
    std::span<const uint8_t> stream(bytes + 1, size - 1);
    const std::string data = filter(stream, readSize, pauses);
    if (!pauses && data != filter(stream, stream.size() + 1, false)) std::abort();
    return 0;
}
