// CP437 to and from UTF-8, for callers whose terminal is not CP437. A pure codec: bytes in,
// bytes out, so it is table-tested and fuzzed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

// A character in the middle of its sequence, possibly split across reads.
struct Utf8Decoder {
    char32_t codePoint = 0;
    uint8_t needed = 0;  // continuation bytes still to come
    uint8_t lower = 0x80;  // the range the next continuation byte must fall in
    uint8_t upper = 0xBF;
};

// Appends a CP437 byte as the caller's terminal shows it: controls (00h-1Fh, 7Fh) and ASCII
// stay themselves, so ANSI sequences and line ends still work; 80h-FFh become their glyphs.
void utf8Encode(uint8_t byte, std::string& out);

// Appends the CP437 form of received UTF-8: ASCII as itself, another character as its CP437
// byte where code page 437 has it, and '?' for a character it lacks and for each malformed
// sequence (the byte that broke one starts afresh).
void utf8Decode(Utf8Decoder& state, std::span<const uint8_t> received, std::string& data);

}  // namespace host
