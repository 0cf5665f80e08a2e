// The UTF-8 decoder on arbitrary bytes, cut into reads at arbitrary places: no crash, at most
// one CP437 byte per input byte, and any CP437 text survives the trip out and back.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "common/utf8_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    const size_t readSize = bytes[0] % 8 + 1;
    std::span<const uint8_t> stream(bytes + 1, size - 1);
    host::Utf8Decoder state;
    std::string data;
    for (size_t at = 0; at < stream.size(); at += readSize)
        host::utf8Decode(state, stream.subspan(at, std::min(readSize, stream.size() - at)), data);
    if (data.size() > stream.size()) std::abort();

    // The same bytes taken as CP437 text, sent as UTF-8 and read back.
    std::string wire;
    for (uint8_t byte : stream) host::utf8Encode(byte, wire);
    host::Utf8Decoder back;
    std::string returned;
    host::utf8Decode(back, {reinterpret_cast<const uint8_t*>(wire.data()), wire.size()}, returned);
    if (returned != std::string(stream.begin(), stream.end())) std::abort();
    return 0;
}
