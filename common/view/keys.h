// The sysop's keys as PC key codes (scan code << 8 | ASCII), decoded from what the terminal
// delivers through curses: characters, curses' KEY_* codes, and ESC + letter for Alt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace host {

// One thing the terminal delivered: a character (a Unicode code point, controls included)
// or, with curses set, one of curses' KEY_* codes.
struct TerminalInput {
    bool curses = false;
    uint32_t value = 0;
};

enum class KeyAction : uint8_t { None, Key, ToggleScrollLock, Resize };

struct DecodedKey {
    KeyAction action = KeyAction::None;
    uint16_t code = 0;  // for KeyAction::Key
};

// The key that stands for the PC's Scroll Lock (the sysop's away switch): Ctrl-L.
inline constexpr char32_t SCROLL_LOCK_KEY = 0x0C;

// Decodes the first key of what the terminal has delivered so far, and says how many inputs
// it took: ESC followed at once by a letter is Alt+letter; ESC alone is the Esc key.
DecodedKey decodeKey(std::span<const TerminalInput> pending, size_t& consumed);

// The key a browser names (a DOM KeyboardEvent.key: "a", "Enter", "F7", "ArrowUp", ...) with
// its modifiers, as the sysop's terminal would deliver it; None for a name the PC has no key
// for (a lone "Shift", "Unidentified").
DecodedKey decodeKeyName(std::string_view name, bool shift, bool ctrl, bool alt);

}  // namespace host
