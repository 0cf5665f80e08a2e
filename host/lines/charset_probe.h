// Finding out whether the caller's terminal speaks UTF-8 or CP437: from the start of a line,
// one two-byte UTF-8 character and a cursor position request (ESC[6n). A UTF-8 terminal
// moves one column, a CP437 terminal draws two glyphs. A pure parser of the answer, so it is
// table-tested and fuzzed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// CR, U+00E9 in UTF-8, the cursor position request.
inline constexpr std::string_view CHARSET_PROBE = "\r\xC3\xA9\x1b[6n";
// What the probe drew, blanked; the cursor back at the start of the line.
inline constexpr std::string_view CHARSET_PROBE_ERASE = "\r  \r";

enum class CharsetAnswer : uint8_t { None, Utf8, Cp437 };

// Looks in the bytes received for the answer, ESC [ row ; column R, and takes it out; the
// bytes around it (the caller's keys) stay. None while no whole answer has come.
CharsetAnswer takeCharsetAnswer(std::string& received);

}  // namespace host
