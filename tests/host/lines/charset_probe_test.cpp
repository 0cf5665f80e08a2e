// The terminal's answer to the opening's probe, found among the caller's keys.
#include "host/lines/charset_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::CharsetAnswer;

struct AnswerCase {
    const char* name;
    std::string received;
    CharsetAnswer answer;
    std::string left;  // what stays for the door
};

TEST(CharsetProbe, TheColumnOfTheAnswerTellsTheTerminal)
{
    const std::vector<AnswerCase> cases{
        {"utf8", "\x1b[1;2R", CharsetAnswer::Utf8, ""},
        {"cp437", "\x1b[24;3R", CharsetAnswer::Cp437, ""},
        {"keys around it", "ab\x1b[5;2Rc", CharsetAnswer::Utf8, "abc"},
        {"an arrow key first", "\x1b[A\x1b[1;3R", CharsetAnswer::Cp437, "\x1b[A"},
        {"half an answer", "\x1b[1;2", CharsetAnswer::None, "\x1b[1;2"},
        {"no column", "\x1b[1R", CharsetAnswer::None, "\x1b[1R"},
        {"another column", "\x1b[1;1R", CharsetAnswer::Cp437, ""},
        {"too many digits", "\x1b[1;000002R", CharsetAnswer::None, "\x1b[1;000002R"},
        {"nothing", "hello", CharsetAnswer::None, "hello"},
    };
    for (const AnswerCase& c : cases) {
        std::string received = c.received;
        EXPECT_EQ(host::takeCharsetAnswer(received), c.answer) << c.name;
        EXPECT_EQ(received, c.left) << c.name;
    }
}

TEST(CharsetProbe, AnAnswerSplitAcrossReadsIsFoundWhenWhole)
{
    std::string received = "x\x1b[1;";
    EXPECT_EQ(host::takeCharsetAnswer(received), CharsetAnswer::None);
    received += "2Ry";
    EXPECT_EQ(host::takeCharsetAnswer(received), CharsetAnswer::Utf8);
    EXPECT_EQ(received, "xy");
}

}  // namespace
