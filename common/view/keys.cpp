// Key decoding tables: the US layout's scan codes, the extended keys of the PC keyboard.
#include "common/view/keys.h"

#include <curses.h>

#include <array>

#include "common/view/cp437.h"

namespace host {
namespace {

// Scan code of each printable ASCII key, 20h-7Eh (shifted symbols share their key's code).
constexpr std::array<uint8_t, 95> PRINTABLE_SCAN{
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
};

// A key as curses reports it and, where a browser has it, as the DOM names it.
struct CursesKey {
    int key;
    std::string_view name;
    uint16_t code;
};

constexpr uint16_t extended(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// Function keys: plain, Shift (F13-F24), Ctrl (F25-F36) and Alt (F49-F60) as xterm numbers them.
constexpr std::array<uint8_t, 12> F_PLAIN{0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
constexpr std::array<uint8_t, 12> F_SHIFT{0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
constexpr std::array<uint8_t, 12> F_CTRL{0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
constexpr std::array<uint8_t, 12> F_ALT{0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

constexpr std::array<CursesKey, 17> EDIT_KEYS{{
    {KEY_UP, "ArrowUp", extended(0x48)},       {KEY_DOWN, "ArrowDown", extended(0x50)},
    {KEY_LEFT, "ArrowLeft", extended(0x4B)},   {KEY_RIGHT, "ArrowRight", extended(0x4D)},
    {KEY_HOME, "Home", extended(0x47)},        {KEY_END, "End", extended(0x4F)},
    {KEY_PPAGE, "PageUp", extended(0x49)},     {KEY_NPAGE, "PageDown", extended(0x51)},
    {KEY_IC, "Insert", extended(0x52)},        {KEY_DC, "Delete", extended(0x53)},
    {KEY_A1, "", extended(0x47)},              {KEY_A3, "", extended(0x49)},
    {KEY_C1, "", extended(0x4F)},              {KEY_C3, "", extended(0x51)},
    {KEY_BTAB, "", extended(0x0F)},            {KEY_BACKSPACE, "Backspace", 0x0E08},
    {KEY_ENTER, "Enter", 0x1C0D},
}};

constexpr uint8_t ESC = 0x1B;

DecodedKey key(uint16_t code) { return {KeyAction::Key, code}; }

uint16_t functionKey(int number)
{
    int index = (number - 1) % 12;
    switch ((number - 1) / 12) {
    case 0: return extended(F_PLAIN[index]);
    case 1: return extended(F_SHIFT[index]);
    case 2: return extended(F_CTRL[index]);
    case 4: return extended(F_ALT[index]);
    default: return 0;
    }
}

DecodedKey decodeCursesKey(int value)
{
    if (value == KEY_RESIZE) return {KeyAction::Resize, 0};
    if (value >= KEY_F(1) && value <= KEY_F(60)) {
        uint16_t code = functionKey(value - KEY_F0);
        return code != 0 ? key(code) : DecodedKey{};
    }
    for (const CursesKey& entry : EDIT_KEYS) {
        if (entry.key == value) return key(entry.code);
    }
    return {};
}

DecodedKey decodeCharacter(char32_t ch)
{
    switch (ch) {
    case SCROLL_LOCK_KEY: return {KeyAction::ToggleScrollLock, 0};
    case 0x00: return key(extended(0x03));  // Ctrl-@: the PC gives scan 03h, ASCII 0
    case 0x08:
    case 0x7F: return key(0x0E08);  // terminals send either for Backspace
    case 0x09: return key(0x0F09);
    case 0x0D: return key(0x1C0D);
    case 0x0A: return key(0x1C0A);  // Ctrl-Enter (Enter is CR: the view turns CR mapping off)
    case ESC: return key(0x011B);
    default: break;
    }
    if (ch < 0x20) {
        // Ctrl+letter carries the letter's scan code; Ctrl-\ ] ^ _ their keys'.
        return key(static_cast<uint16_t>(PRINTABLE_SCAN[ch + 0x40 - 0x20] << 8 | ch));
    }
    if (ch < 0x7F) return key(static_cast<uint16_t>(PRINTABLE_SCAN[ch - 0x20] << 8 | ch));
    uint8_t byte = 0;
    if (cp437FromUnicode(ch, byte) && byte >= 0x80) return key(byte);  // as Alt+keypad gives it
    return {};
}

bool isLetter(const TerminalInput& input)
{
    return !input.curses && ((input.value >= 'a' && input.value <= 'z') || (input.value >= 'A' && input.value <= 'Z'));
}

// The character of a one-character key name, or 0.
char32_t onlyCharacter(std::string_view name)
{
    if (name.empty()) return 0;
    const auto lead = static_cast<unsigned char>(name[0]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length != name.size()) return 0;
    char32_t ch = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if ((name[i] & 0xC0) != 0x80) return 0;
        ch = ch << 6 | (name[i] & 0x3F);
    }
    return ch;
}

// A terminal's F-key number for Fn with the modifiers: Shift +12, Ctrl +24, Alt +48.
DecodedKey namedFunctionKey(std::string_view name, bool shift, bool ctrl, bool alt)
{
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return {};
    int number = 0;
    for (char ch : name.substr(1)) {
        if (ch < '0' || ch > '9') return {};
        number = number * 10 + (ch - '0');
    }
    if (number < 1 || number > 12) return {};
    const uint16_t code = functionKey(number + (alt ? 48 : ctrl ? 24 : shift ? 12 : 0));
    return code != 0 ? key(code) : DecodedKey{};
}

}  // namespace

DecodedKey decodeKeyName(std::string_view name, bool shift, bool ctrl, bool alt)
{
    if (name == "Tab") return shift ? key(extended(0x0F)) : decodeCharacter(0x09);
    if (name == "Escape") return decodeCharacter(ESC);
    if (name == "Enter" && ctrl) return decodeCharacter(0x0A);
    for (const CursesKey& entry : EDIT_KEYS) {
        if (!entry.name.empty() && entry.name == name) return key(entry.code);
    }
    if (DecodedKey function = namedFunctionKey(name, shift, ctrl, alt); function.action != KeyAction::None) {
        return function;
    }
    const char32_t ch = onlyCharacter(name);
    if (ch == 0) return {};
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (alt && letter) return key(extended(PRINTABLE_SCAN[ch - 0x20]));  // as ESC + letter gives it
    if (ctrl && (letter || (ch >= '[' && ch <= '_') || ch == '@')) return decodeCharacter(ch & 0x1F);
    return decodeCharacter(ch);
}

DecodedKey decodeKey(std::span<const TerminalInput> pending, size_t& consumed)
{
    consumed = 0;
    if (pending.empty()) return {};
    const TerminalInput& first = pending[0];
    consumed = 1;
    if (first.curses) return decodeCursesKey(static_cast<int>(first.value));
    if (first.value == ESC && pending.size() > 1 && isLetter(pending[1])) {
        consumed = 2;
        return key(extended(PRINTABLE_SCAN[pending[1].value - 0x20]));
    }
    return decodeCharacter(first.value);
}

}  // namespace host
