// UTF-8 decoding with the byte ranges of RFC 3629, so overlong forms, surrogates and code
// points past U+10FFFF count as malformed.
#include "common/utf8_codec.h"

#include "common/view/cp437.h"

namespace host {

namespace {

constexpr uint8_t UNKNOWN = '?';

void emit(char32_t codePoint, std::string& data)
{
    uint8_t byte = UNKNOWN;
    if (codePoint < 0x80)
        byte = static_cast<uint8_t>(codePoint);
    else if (!cp437FromUnicode(codePoint, byte) || byte < 0x80)
        byte = UNKNOWN;  // below 80h only ASCII: a caller's smiley must not arrive as Ctrl-A
    data.push_back(static_cast<char>(byte));
}

// A lead byte: starts a sequence, or is a character, or is malformed.
void start(Utf8Decoder& state, uint8_t byte, std::string& data)
{
    state.lower = 0x80;
    state.upper = 0xBF;
    if (byte < 0x80) {
        emit(byte, data);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        state.needed = 1;
        state.codePoint = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) state.lower = 0xA0;  // overlong
        if (byte == 0xED) state.upper = 0x9F;  // surrogates
        state.needed = 2;
        state.codePoint = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) state.lower = 0x90;  // overlong
        if (byte == 0xF4) state.upper = 0x8F;  // past U+10FFFF
        state.needed = 3;
        state.codePoint = byte & 0x07;
    } else {
        data.push_back(static_cast<char>(UNKNOWN));
    }
}

}  // namespace

void utf8Encode(uint8_t byte, std::string& out)
{
    if (byte < 0x80)
        out.push_back(static_cast<char>(byte));
    else
        appendUtf8(out, cp437ToUnicode(byte));
}

void utf8Decode(Utf8Decoder& state, std::span<const uint8_t> received, std::string& data)
{
    for (uint8_t byte : received) {
        if (state.needed == 0) {
            start(state, byte, data);
            continue;
        }
        if (byte < state.lower || byte > state.upper) {
            state.needed = 0;
            data.push_back(static_cast<char>(UNKNOWN));
            start(state, byte, data);
            continue;
        }
        state.lower = 0x80;
        state.upper = 0xBF;
        state.codePoint = state.codePoint << 6 | (byte & 0x3F);
        if (--state.needed == 0) emit(state.codePoint, data);
    }
}

}  // namespace host
