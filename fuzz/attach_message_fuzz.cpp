// What a console sends a door's socket, cut into reads at arbitrary places: the reader and
// every decoder take anything without a crash, a reply decodes to code page 437 no longer
// than its payload, and a decoded frame stays inside the screen.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/attach_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    const size_t readSize = bytes[0] % 16 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(bytes + 1), size - 1);
    host::AttachReader reader;
    host::AttachMessage message;
    for (size_t at = 0; at < stream.size(); at += readSize) {
        reader.feed(stream.substr(at, readSize));
        while (reader.next(message)) {
            uint16_t code = 0;
            host::decodeKeyCode(message.payload, code);
            host::Frame frame;
            if (host::decodeFrame(message.payload, frame)) {
                for (const host::CellChange& cell : frame.cells) {
                    if (cell.column >= 80 || cell.row >= 25) std::abort();
                }
            }
            pc::SysopReply reply;
            if (host::decodeReply(message.payload, reply) && reply.text.size() > message.payload.size()) std::abort();
        }
    }
    return 0;
}
