// CP437 <-> UTF-8 for callers whose terminal is not CP437.
#include "common/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string decode(host::Utf8Decoder& state, const std::string& received)
{
    std::string data;
    host::utf8Decode(state, {reinterpret_cast<const uint8_t*>(received.data()), received.size()}, data);
    return data;
}

std::string decode(const std::string& received)
{
    host::Utf8Decoder state;
    return decode(state, received);
}

TEST(Utf8Codec, EveryCp437ByteRoundTrips)
{
    for (int byte = 0; byte < 256; ++byte) {
        std::string wire;
        host::utf8Encode(static_cast<uint8_t>(byte), wire);
        EXPECT_EQ(decode(wire), std::string(1, static_cast<char>(byte))) << "byte " << byte;
    }
}

TEST(Utf8Codec, ControlsStayControlsAndTheUpperHalfBecomesGlyphs)
{
    const std::vector<std::pair<uint8_t, std::string>> cases{
        {0x1B, "\x1B"}, {'\r', "\r"}, {0x7F, "\x7F"}, {'A', "A"},
        {0xC4, "\u2500"}, {0x82, "\u00E9"}, {0xDB, "\u2588"}, {0xFF, "\u00A0"},
    };
    for (const auto& [byte, utf8] : cases) {
        std::string wire;
        host::utf8Encode(byte, wire);
        EXPECT_EQ(wire, utf8) << "byte " << int(byte);
    }
}

TEST(Utf8Codec, DecodesWhatCp437HasAndMarksTheRest)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"h\u00E9llo", "h\x82llo"},
        {"\u03B2", "\xE1"},          // another form of the same glyph
        {"\u20AC", "?"},             // no euro in CP437
        {"\u263A", "?"},             // a smiley must not become Ctrl-A
        {"\U0001F600x", "?x"},       // four bytes, not in CP437
        {"\x80", "?"},               // a lone continuation byte
        {"\xC0\xAF", "??"},          // overlong: C0 is never a lead byte
        {"\xE0\x80\x80", "???"},     // overlong three-byte form
        {"\xED\xA0\x80", "???"},     // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", "?????"},
        {"\xE2\x94" "A", "?A"},      // cut short: the breaking byte starts afresh
        {"\xFF\xFE", "??"},
    };
    for (const auto& [utf8, cp437] : cases) EXPECT_EQ(decode(utf8), cp437) << utf8;
}

TEST(Utf8Codec, ACharacterMaySplitAcrossReads)
{
    host::Utf8Decoder state;
    EXPECT_EQ(decode(state, "a\xE2"), "a");
    EXPECT_EQ(decode(state, "\x94"), "");
    EXPECT_EQ(decode(state, "\x80z"), "\xC4z");
}

}  // namespace
