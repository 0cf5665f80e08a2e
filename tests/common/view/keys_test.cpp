// The sysop's keys: what the terminal delivers, and the PC key code the door gets.
#include "common/view/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using host::DecodedKey;
using host::KeyAction;
using host::TerminalInput;

// The flag keeps curses key numbers apart from characters, as the two ranges overlap: KEY_UP is
// 259, which as a character would be U+0103.
TerminalInput ch(char32_t c) { return {false, c}; }
TerminalInput cursesKey(int k) { return {true, static_cast<uint32_t>(k)}; }

// The code holds the scan code in its high byte and the character in its low byte, which is 0 for
// keys without one. consumed is how many of the inputs the key used up; the rest belong to the
// next key.
struct Case {
    const char* name;
    std::vector<TerminalInput> inputs;
    KeyAction action;
    uint16_t code;
    size_t consumed;
};

TEST(Keys, DecodesTheTerminalsKeysIntoPcKeyCodes)
{
    // Curses numbers function keys in twelves for each set of modifiers: 1-12 plain, 13-24 Shift,
    // 25-36 Ctrl, 37-48 Ctrl-Shift, 49-60 Alt. So KEY_F(34) is 24 + 10, Ctrl-F10, and KEY_F(50) is
    // 48 + 2, Alt-F2. Esc followed by a letter is taken as Alt and uses both inputs, giving the
    // letter's scan code with a low byte of 0, in either case of the letter. Before a digit or a
    // curses key, Esc stands alone and the second input is left for the next call.
    const std::vector<Case> cases{
        {"F1", {cursesKey(KEY_F(1))}, KeyAction::Key, 0x3B00, 1},
        {"F10", {cursesKey(KEY_F(10))}, KeyAction::Key, 0x4400, 1},
        {"F11", {cursesKey(KEY_F(11))}, KeyAction::Key, 0x8500, 1},
        {"F12", {cursesKey(KEY_F(12))}, KeyAction::Key, 0x8600, 1},
        {"Shift-F1", {cursesKey(KEY_F(13))}, KeyAction::Key, 0x5400, 1},
        {"Ctrl-F10", {cursesKey(KEY_F(34))}, KeyAction::Key, 0x6700, 1},
        {"Alt-F2", {cursesKey(KEY_F(50))}, KeyAction::Key, 0x6900, 1},
        {"Ctrl-Shift-F1 has no PC code", {cursesKey(KEY_F(37))}, KeyAction::None, 0, 1},
        {"Up", {cursesKey(KEY_UP)}, KeyAction::Key, 0x4800, 1},
        {"Down", {cursesKey(KEY_DOWN)}, KeyAction::Key, 0x5000, 1},
        {"Left", {cursesKey(KEY_LEFT)}, KeyAction::Key, 0x4B00, 1},
        {"Right", {cursesKey(KEY_RIGHT)}, KeyAction::Key, 0x4D00, 1},
        {"Home", {cursesKey(KEY_HOME)}, KeyAction::Key, 0x4700, 1},
        {"End", {cursesKey(KEY_END)}, KeyAction::Key, 0x4F00, 1},
        {"PgUp", {cursesKey(KEY_PPAGE)}, KeyAction::Key, 0x4900, 1},
        {"PgDn", {cursesKey(KEY_NPAGE)}, KeyAction::Key, 0x5100, 1},
        {"Ins", {cursesKey(KEY_IC)}, KeyAction::Key, 0x5200, 1},
        {"Del", {cursesKey(KEY_DC)}, KeyAction::Key, 0x5300, 1},
        {"curses Backspace", {cursesKey(KEY_BACKSPACE)}, KeyAction::Key, 0x0E08, 1},
        {"Backspace 127", {ch(0x7F)}, KeyAction::Key, 0x0E08, 1},
        {"Backspace 8", {ch(0x08)}, KeyAction::Key, 0x0E08, 1},
        {"Enter", {ch(0x0D)}, KeyAction::Key, 0x1C0D, 1},
        {"keypad Enter", {cursesKey(KEY_ENTER)}, KeyAction::Key, 0x1C0D, 1},
        {"Ctrl-Enter", {ch(0x0A)}, KeyAction::Key, 0x1C0A, 1},
        {"Tab", {ch(0x09)}, KeyAction::Key, 0x0F09, 1},
        {"Esc alone", {ch(0x1B)}, KeyAction::Key, 0x011B, 1},
        {"Alt-X", {ch(0x1B), ch('x')}, KeyAction::Key, 0x2D00, 2},
        {"Alt-shift-Q", {ch(0x1B), ch('Q')}, KeyAction::Key, 0x1000, 2},
        {"Esc then a digit is two keys", {ch(0x1B), ch('1')}, KeyAction::Key, 0x011B, 1},
        {"Esc then a function key", {ch(0x1B), cursesKey(KEY_F(1))}, KeyAction::Key, 0x011B, 1},
        {"a", {ch('a')}, KeyAction::Key, 0x1E61, 1},
        {"A", {ch('A')}, KeyAction::Key, 0x1E41, 1},
        {"space", {ch(' ')}, KeyAction::Key, 0x3920, 1},
        {"slash", {ch('/')}, KeyAction::Key, 0x352F, 1},
        {"tilde", {ch('~')}, KeyAction::Key, 0x297E, 1},
        {"Ctrl-C", {ch(0x03)}, KeyAction::Key, 0x2E03, 1},
        {"Ctrl-@", {ch(0x00)}, KeyAction::Key, 0x0300, 1},
        {"e acute as its CP437 byte", {ch(U'é')}, KeyAction::Key, 0x0082, 1},
        {"a character CP437 lacks", {ch(U'€')}, KeyAction::None, 0, 1},
        {"Scroll Lock key", {ch(0x0C)}, KeyAction::ToggleScrollLock, 0, 1},
        {"resize", {cursesKey(KEY_RESIZE)}, KeyAction::Resize, 0, 1},
        {"mouse", {cursesKey(KEY_MOUSE)}, KeyAction::None, 0, 1},
        {"nothing", {}, KeyAction::None, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a decodeKey that left consumed unset would fail, also for empty
        // input, where it has to be 0.
        size_t consumed = 99;
        DecodedKey key = host::decodeKey(c.inputs, consumed);
        EXPECT_EQ(key.action, c.action) << c.name;
        EXPECT_EQ(key.code, c.code) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
    }
}

TEST(Keys, EveryPrintableKeyCarriesItsAsciiAndAScanCode)
{
    // The range is space to tilde; 7Fh is left out because it decodes as Backspace, whose low byte
    // is 08h.
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        size_t consumed = 0;
        TerminalInput input = ch(c);
        DecodedKey key = host::decodeKey({&input, 1}, consumed);
        EXPECT_EQ(key.action, KeyAction::Key);
        // For 'a' the code is 1E61h: 61h is the character and 1Eh the scan code, which must not be
        // 0 here.
        EXPECT_EQ(key.code & 0xFF, c);
        EXPECT_NE(key.code >> 8, 0) << char(c);
    }
}

// The browser sends key names; the one table of the keys maps them, case by case as the
// browser's test checks the names the page sends.
TEST(Keys, BrowserKeyNamesAsTheSharedCasesSay)
{
    std::ifstream in(std::string(QUENDRIX_TEST_DATA) + "/web_keys.json");
    // Stops before the parse, which would throw on a file that didn't open.
    ASSERT_TRUE(in) << "tests/data/web_keys.json";
    const nlohmann::json cases = nlohmann::json::parse(in);
    // A file with few or no entries would let the loop below pass while checking next to nothing.
    ASSERT_GT(cases["keys"].size(), 30u);
    // Each entry needs all the fields read here, even when false or null: the json is const, and
    // its operator[] must not be given a key that is absent.
    for (const nlohmann::json& c : cases["keys"]) {
        const DecodedKey key = host::decodeKeyName(c["key"].get<std::string>(), c["shift"], c["ctrl"], c["alt"]);
        const std::string name = c["name"];
        // A null code marks a key the door gets nothing for.
        if (c["code"].is_null()) {
            EXPECT_EQ(key.action, KeyAction::None) << name;
        } else {
            EXPECT_EQ(key.action, KeyAction::Key) << name;
            // The file holds codes as text in hexadecimal, since JSON has no hex numbers; "3B00"
            // would be read as 3B00h.
            EXPECT_EQ(key.code, std::stoul(c["code"].get<std::string>(), nullptr, 16)) << name;
        }
    }
    // These entries are checked for their action alone, so they need no code.
    for (const nlohmann::json& c : cases["scrollLock"]) {
        EXPECT_EQ(host::decodeKeyName(c["key"].get<std::string>(), c["shift"], c["ctrl"], c["alt"]).action,
                  KeyAction::ToggleScrollLock)
            << c["name"];
    }
}

// Every key a terminal can give by name, the browser gives the same.
TEST(Keys, ABrowsersNamedKeyIsTheTerminalsKey)
{
    const std::vector<std::pair<const char*, int>> named{
        {"ArrowUp", KEY_UP}, {"ArrowDown", KEY_DOWN}, {"Home", KEY_HOME},       {"End", KEY_END},
        {"PageUp", KEY_PPAGE}, {"Delete", KEY_DC},   {"Backspace", KEY_BACKSPACE}, {"F5", KEY_F(5)}};
    for (const auto& [name, curses] : named) {
        size_t consumed = 0;
        TerminalInput input = cursesKey(curses);
        // The two decoders are compared with each other and not with fixed numbers, so a code
        // changed for one of them has to change for the other too. The three flags are shift, ctrl
        // and alt, in that order.
        EXPECT_EQ(host::decodeKeyName(name, false, false, false).code, host::decodeKey({&input, 1}, consumed).code)
            << name;
    }
}

}  // namespace
