// The telnet decoder on arbitrary bytes, cut into reads at arbitrary places: no crash, output
// never longer than the input, answers bounded by the commands that asked for them.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/lines/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    // The first byte chooses the read size, as a socket hands the stream over in pieces.
    const size_t readSize = bytes[0] % 16 + 1;
    std::span<const uint8_t> stream(bytes + 1, size - 1);
    host::TelnetState state;
    std::string replies;
    host::telnetOpen(state, replies);
    replies.clear();
    std::string data;
    for (size_t at = 0; at < stream.size(); at += readSize)
        host::telnetDecode(state, stream.subspan(at, std::min(readSize, stream.size() - at)), data, replies);
    // Each answer (three bytes) is asked for by a three-byte command.
    if (data.size() > stream.size() || replies.size() > stream.size()) std::abort();
    std::string wire;
    for (char byte : data) host::telnetEncode(static_cast<uint8_t>(byte), wire);
    if (wire.size() > 2 * data.size()) std::abort();
    return 0;
}
