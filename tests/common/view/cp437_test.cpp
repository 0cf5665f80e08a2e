// The CP437 glyph table against glibc's IBM437 converter, and its inverse.
#include "common/view/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace {

// glibc's own view of the upper half (it maps 00h-1Fh and 7Fh to controls, so not those).
std::string iconvUtf8(uint8_t byte)
{
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in = static_cast<char>(byte);
    char out[8] = {};
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by the bytes it wrote, so the difference is the length: C4h becomes
    // U+2500, three bytes, which leaves 5 of 8.
    return std::string(out, sizeof out - outLeft);
}

std::string utf8Of(uint8_t byte)
{
    std::string text;
    host::appendUtf8(text, host::cp437ToUnicode(byte));
    return text;
}

TEST(Cp437, UpperHalfMatchesGlibc)
{
    // The counter is an int because a uint8_t would wrap from FFh to 0 and the loop would never
    // end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(utf8Of(static_cast<uint8_t>(byte)), iconvUtf8(static_cast<uint8_t>(byte))) << byte;
    }
}

TEST(Cp437, ControlsAreScreenSymbols)
{
    struct Case {
        uint8_t byte;
        const char* utf8;
    };
    // 00h and FFh both look blank but are different characters, a space and a no-break space, so
    // each can be told from the other.
    for (const Case& c : {Case{0x00, " "}, Case{0x01, "☺"}, Case{0x07, "•"}, Case{0x0A, "◙"},
                          Case{0x0D, "♪"}, Case{0x1B, "←"}, Case{0x1F, "▼"}, Case{0x7F, "⌂"},
                          Case{0x41, "A"}, Case{0xB3, "│"}, Case{0xFF, "\u00A0"}}) {
        EXPECT_EQ(utf8Of(c.byte), c.utf8) << int(c.byte);
    }
}

TEST(Cp437, EveryByteIsAGlyphAndRoundTrips)
{
    std::set<char32_t> seen;
    // Byte 0 is left out: it shows as a space just as 20h does, so it would fail both the
    // uniqueness check and the way back.
    for (int byte = 1; byte <= 0xFF; ++byte) {
        char32_t glyph = host::cp437ToUnicode(static_cast<uint8_t>(byte));
        // The glyph may be no control of either range, 00h-1Fh or 80h-9Fh, nor DEL.
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0)) << byte;
        EXPECT_TRUE(seen.insert(glyph).second) << byte;
        uint8_t back = 0;
        ASSERT_TRUE(host::cp437FromUnicode(glyph, back)) << byte;
        EXPECT_EQ(back, byte);
    }
}

TEST(Cp437, FromUnicode)
{
    struct Case {
        char32_t codePoint;
        bool found;
        uint8_t byte;
    };
    // Two code points may lead to one byte: a carriage return and its screen symbol both give 0Dh,
    // beta and sharp s both give E1h. U+0080 is not found although 80h is a CP437 byte, so a code
    // point's number must not be passed through as the byte.
    for (const Case& c : {Case{U'\r', true, 0x0D}, Case{U'♪', true, 0x0D}, Case{U'☺', true, 0x01},
                          Case{U'β', true, 0xE1}, Case{U'ß', true, 0xE1}, Case{U'€', false, 0},
                          Case{U'\u0080', false, 0}, Case{0x1F600, false, 0}}) {
        uint8_t byte = 0;
        EXPECT_EQ(host::cp437FromUnicode(c.codePoint, byte), c.found) << uint32_t(c.codePoint);
        if (c.found) {
            EXPECT_EQ(byte, c.byte);
        }
    }
}

TEST(Cp437, Utf8Lengths)
{
    // One case for each UTF-8 length from one byte to four. The last has no CP437 byte, so the
    // encoder has to work beyond the glyph table.
    for (auto [codePoint, expected] : {std::pair<char32_t, std::string>{U'A', "A"}, {U'é', "\xC3\xA9"},
                                       {U'░', "\xE2\x96\x91"}, {0x1F600, "\xF0\x9F\x98\x80"}}) {
        std::string text;
        host::appendUtf8(text, codePoint);
        EXPECT_EQ(text, expected);
    }
}

}  // namespace
