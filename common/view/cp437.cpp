// The CP437 glyph table. Controls are given their screen symbols because the PC's video memory
// shows every byte as a glyph; a line codec decides for itself which bytes stay controls.
#include "common/view/cp437.h"

#include <array>

namespace host {
namespace {

// Indexed directly by the byte, so the order is the mapping. Slot 0 holds a plain space, which the
// reverse search has to skip.
constexpr std::array<char32_t, 32> LOW_GLYPHS{
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

// Indexed by the byte minus 80h: 9Bh is entry 27, the cent sign. Moving an entry changes both
// directions, since the reverse lookup computes the byte from the position.
constexpr std::array<char32_t, 128> HIGH_GLYPHS{
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

constexpr char32_t HOUSE = U'⌂';  // 7Fh

// Other code points that name the same glyph (Greek letters the table gives in another form).
struct Alias {
    char32_t codePoint;
    uint8_t byte;
};
// Used only from Unicode to bytes: β becomes E1h, but E1h comes back as ß.
constexpr std::array<Alias, 3> ALIASES{{{U'β', 0xE1}, {U'μ', 0xE6}, {U'Ω', 0xEA}}};

}  // namespace

char32_t cp437ToUnicode(uint8_t byte)
{
    if (byte < 0x20) return LOW_GLYPHS[byte];
    // Must come before the ASCII test below, which would return 7Fh as a control.
    if (byte == 0x7F) return HOUSE;
    if (byte < 0x80) return byte;
    return HIGH_GLYPHS[byte - 0x80];
}

bool cp437FromUnicode(char32_t codePoint, uint8_t& byte)
{
    // Controls pass through as themselves, so both U+0001 and ☺ give 01h, and a round trip through
    // the glyph still restores the byte.
    if (codePoint < 0x80) {
        byte = static_cast<uint8_t>(codePoint);
        return true;
    }
    if (codePoint == HOUSE) {
        byte = 0x7F;
        return true;
    }
    for (size_t i = 0; i < HIGH_GLYPHS.size(); ++i) {
        if (HIGH_GLYPHS[i] == codePoint) {
            byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    // Starts at 1 because a space has already been answered as 20h; 00h is reached only from
    // U+0000.
    for (size_t i = 1; i < LOW_GLYPHS.size(); ++i) {
        if (LOW_GLYPHS[i] == codePoint) {
            byte = static_cast<uint8_t>(i);
            return true;
        }
    }
    for (const Alias& alias : ALIASES) {
        if (alias.codePoint == codePoint) {
            byte = alias.byte;
            return true;
        }
    }
    // The caller's byte is left unchanged here.
    return false;
}

// The lead byte carries the length and the top bits, each following byte six more: ☺, U+263A,
// becomes E2 98 BA.
void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // At the U+10FFFF limit the shift leaves 4, so the lead byte is at most F4h.
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace host
