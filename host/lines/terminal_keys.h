// The keys of a caller's terminal that arrive as escape sequences: cursor, editing and
// function keys (the control sequences ESC [ ... final of ECMA-48, the SS3 forms ESC O final,
// the Linux console's ESC [ [ A..E), with or without modifiers, and a late cursor position
// report. The door takes single bytes and would type the rest of each, so a sequence that
// arrives whole reaches it as nothing. An ESC that starts no sequence (the Esc key, Alt with
// a key) and the bytes of a sequence cut short pass as they came. A pure filter: bytes in,
// bytes out, so it is table-tested and fuzzed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace host {

// The longest sequence held: far more than any key sends (ESC [ 2 7 ; 5 ; 1 3 ~ has 11), and
// a run without end is let through as bytes at this length instead of growing.
inline constexpr size_t MAX_KEY_SEQUENCE = 32;

enum class KeyParse : uint8_t { Data, Escape, ControlSequence, SingleShift, LinuxFunctionKey };

// The start of a sequence, possibly split across reads.
struct TerminalKeys {
    KeyParse parse = KeyParse::Data;
    std::array<char, MAX_KEY_SEQUENCE> held{};
    uint8_t length = 0;
};

// Appends the received bytes to data, less the whole sequences among them. The start of a
// sequence at the end is held for the next read.
void dropTerminalKeys(TerminalKeys& state, std::span<const uint8_t> received, std::string& data);

// Appends what is held as data: the rest of its sequence did not come in time.
void releaseTerminalKeys(TerminalKeys& state, std::string& data);

inline bool holdsTerminalKeys(const TerminalKeys& state)
{
    return state.length > 0;
}

}  // namespace host
