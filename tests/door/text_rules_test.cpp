// The text rules the readers of the door's files share: the one number rule, upper case,
// decimal text, names split and blanks trimmed.
#include "door/io/text_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Fixed inputs with exact results pin down each helper, in tables where a rule has many cases. The
// tests share no state. Texts holding a NUL are built with an explicit length, since a plain
// literal would end there.
TEST(ParseNumber, FollowsTheOneNumberRule)
{
    struct Case {
        std::string text;
        int32_t expected;
    };
    // Only spaces may lead, then one sign, then decimal digits or $ and hex digits: -$10 is -16,
    // but $-1 is 0. One stray character spoils the whole text, and a value out of range gives 0,
    // not the nearest limit.
    const Case cases[] = {
        {"42", 42},
        {" 42", 42},
        {"   -5", -5},
        {"+7", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"-$10", -16},
        {"007", 7},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"$7FFFFFFF", std::numeric_limits<int32_t>::max()},
        {"42 ", 0},
        {"42abc", 0},
        {"", 0},
        {"   ", 0},
        {"+", 0},
        {"-", 0},
        {"$", 0},
        {"$-1", 0},
        {"$G", 0},
        {"4 2", 0},
        {"\t5", 0},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"$80000000", 0},
        {"99999999999999999999999", 0},
        {std::string("5\0", 2), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextHelpers, UpperCaseChangesOnlyAToZ)
{
    EXPECT_EQ(upperCase("john smith"), "JOHN SMITH");
    // The neighbours of both letter ranges, ` and { as well as @ and [, catch a bound that is off
    // by one.
    EXPECT_EQ(upperCase("az{`@[\x84\x81"), "AZ{`@[\x84\x81");  // CP437 umlauts stay
}

TEST(TextHelpers, DecimalTextHasNoPadding)
{
    EXPECT_EQ(decimalText(0), "0");
    EXPECT_EQ(decimalText(12), "12");
    EXPECT_EQ(decimalText(-5), "-5");
}

TEST(TextHelpers, SplitNameDropsEveryBlankAfterTheFirstName)
{
    struct Case {
        std::string full;
        Blanks blanks;
        std::string first;
        std::string last;
    };
    // The first blank ends the first name even at position 0, hence the empty one for " JOE BOB".
    // NUL splits only under SpaceOrNul.
    const Case cases[] = {
        {"JOHN VAN DYKE", Blanks::Space, "JOHN", "VANDYKE"},
        {"MADONNA", Blanks::Space, "MADONNA", ""},
        {" JOE BOB", Blanks::Space, "", "JOEBOB"},
        {"A  B", Blanks::Space, "A", "B"},
        {"", Blanks::Space, "", ""},
        {std::string("JO\0E X", 6), Blanks::Space, std::string("JO\0E", 4), "X"},
        {std::string("JO\0E X", 6), Blanks::SpaceOrNul, "JO", "EX"},
    };
    for (const Case& c : cases) {
        SplitName name = splitName(c.full, c.blanks);
        EXPECT_EQ(name.first, c.first) << c.full;
        EXPECT_EQ(name.last, c.last) << c.full;
    }
}

TEST(TextHelpers, TrimSpacesAtTheGivenEnds)
{
    EXPECT_EQ(trimSpaces("  a b  ", TrimEnds::Leading), "a b  ");
    EXPECT_EQ(trimSpaces("  a b  ", TrimEnds::Trailing), "  a b");
    EXPECT_EQ(trimSpaces("  a b  ", TrimEnds::Both), "a b");
    // By default a NUL is no blank, so only the leading space goes.
    EXPECT_EQ(trimSpaces(std::string_view(" \0a\0", 4), TrimEnds::Both), std::string_view("\0a\0", 3));
    EXPECT_EQ(trimSpaces(std::string_view(" \0a\0", 4), TrimEnds::Both, Blanks::SpaceOrNul), "a");
    // With 1 as the last argument, one of the five spaces survives.
    EXPECT_EQ(trimSpaces("     ", TrimEnds::Both, Blanks::Space, 1), " ");
    EXPECT_EQ(trimSpaces("     ", TrimEnds::Both), "");
}

}  // namespace
