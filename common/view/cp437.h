// Code page 437: the glyph the PC draws for each byte, as Unicode, and back.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The glyph of a byte as the PC's screen shows it: 01h-1Fh and 7Fh are symbols (☺ ☻ ♥ ... ⌂),
// 80h-FFh letters, box drawing and shading; 00h is drawn blank (U+0020).
char32_t cp437ToUnicode(uint8_t byte);

// The byte whose glyph is codePoint. ASCII, controls included, maps to itself; false when
// code page 437 has no such glyph.
bool cp437FromUnicode(char32_t codePoint, uint8_t& byte);

// Appends the UTF-8 form of a valid code point (not a surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace host
