// The cursor position report of ECMA-48 (CPR), as terminals send it for ESC[6n.
#include "host/lines/charset_probe.h"

#include <cstdint>

namespace host {

namespace {

constexpr char ESC = 0x1B;
constexpr size_t MAX_DIGITS = 5;

// Digits at text[at...], at most MAX_DIGITS of them; false when there are none.
bool number(std::string_view text, size_t& at, uint32_t& value)
{
    size_t start = at;
    value = 0;
    while (at < text.size() && at - start < MAX_DIGITS && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
    return at > start;
}

// The length of an answer starting at text[at], 0 when there is none there.
size_t answerAt(std::string_view text, size_t at, uint32_t& column)
{
    size_t next = at + 2;
    uint32_t row = 0;
    if (text.substr(at, 2) != "\x1b[" || !number(text, next, row)) return 0;
    if (next >= text.size() || text[next++] != ';' || !number(text, next, column)) return 0;
    if (next >= text.size() || text[next++] != 'R') return 0;
    return next - at;
}

}  // namespace

CharsetAnswer takeCharsetAnswer(std::string& received)
{
    for (size_t at = received.find(ESC); at != std::string::npos; at = received.find(ESC, at + 1)) {
        uint32_t column = 0;
        size_t length = answerAt(received, at, column);
        if (length == 0) continue;
        received.erase(at, length);
        // The probe started in column 1: one column on is one character, two are two glyphs.
        return column == 2 ? CharsetAnswer::Utf8 : CharsetAnswer::Cp437;
    }
    return CharsetAnswer::None;
}

}  // namespace host
