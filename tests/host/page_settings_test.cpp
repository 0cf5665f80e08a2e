// The page's rules from the environment: every wrong value a start-up error that names it.
#include "host/page_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ from the others in its suite.
struct RulesCase {
    const char* name;
    std::map<std::string, std::string> environment;
    bool valid;
    std::string error;  // the start of it
};

class PageRulesSettingTest : public ::testing::TestWithParam<RulesCase> {};

TEST_P(PageRulesSettingTest, ReadsOrSaysWhatIsWrong)
{
    const RulesCase& c = GetParam();
    pc::PageRules rules;
    std::string error;
    // The lookup stands in for the process's environment: null for a name the case lacks, else a
    // pointer into the case's own map, which outlives the call.
    const bool read = host::readPageRules(
        [&c](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        },
        rules, error);
    EXPECT_EQ(read, c.valid) << error;
    // Only as many characters as the case gives are compared, so a case may leave out the reason.
    // An empty expectation matches any text, so for valid cases the return value is the real
    // check.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
}

// The cooldown is tried on both sides of each limit: 1 and 1440 pass, 0 and 1441 fail. "5m" shows
// that digits followed by anything else are refused. One bad span refuses the whole list, and the
// message quotes the span, here "9-17". The escape byte in the last value comes back as a question
// mark, so a message cannot send control sequences to the terminal that shows it.
INSTANTIATE_TEST_SUITE_P(
    Page, PageRulesSettingTest,
    ::testing::Values(
        RulesCase{"Unset", {}, true, ""}, RulesCase{"Message", {{"QUENDRIX_UNANSWERED", "message"}}, true, ""},
        RulesCase{"Tell", {{"QUENDRIX_UNANSWERED", "tell"}}, true, ""},
        RulesCase{"EmptyIsUnset", {{"QUENDRIX_UNANSWERED", ""}, {"QUENDRIX_PAGE_COOLDOWN", ""}}, true, ""},
        RulesCase{"UnknownMode", {{"QUENDRIX_UNANSWERED", "mail"}}, false,
                  "QUENDRIX_UNANSWERED=mail: expected message or tell"},
        RulesCase{"CooldownLowest", {{"QUENDRIX_PAGE_COOLDOWN", "1"}}, true, ""},
        RulesCase{"CooldownHighest", {{"QUENDRIX_PAGE_COOLDOWN", "1440"}}, true, ""},
        RulesCase{"CooldownZero", {{"QUENDRIX_PAGE_COOLDOWN", "0"}}, false,
                  "QUENDRIX_PAGE_COOLDOWN=0: expected minutes, 1 to 1440"},
        RulesCase{"CooldownTooLong", {{"QUENDRIX_PAGE_COOLDOWN", "1441"}}, false, "QUENDRIX_PAGE_COOLDOWN=1441: "},
        RulesCase{"CooldownWords", {{"QUENDRIX_PAGE_COOLDOWN", "5m"}}, false, "QUENDRIX_PAGE_COOLDOWN=5m: "},
        RulesCase{"CooldownSigned", {{"QUENDRIX_PAGE_COOLDOWN", "-5"}}, false, "QUENDRIX_PAGE_COOLDOWN=-5: "},
        RulesCase{"HoursBadSpan", {{"QUENDRIX_PAGE_HOURS", "18:00-23:00,9-17"}}, false,
                  "QUENDRIX_PAGE_HOURS=18:00-23:00,9-17: \"9-17\" is not a span of local time HH:MM-HH:MM"},
        RulesCase{"HoursEmptySpan", {{"QUENDRIX_PAGE_HOURS", "18:00-18:00"}}, false,
                  "QUENDRIX_PAGE_HOURS=18:00-18:00: \"18:00-18:00\" starts where it ends"},
        RulesCase{"HoursControlIsShownSafely", {{"QUENDRIX_PAGE_HOURS", "\x1b[2J"}}, false,
                  "QUENDRIX_PAGE_HOURS=?[2J: "}),
    [](const auto& param) { return std::string(param.param.name); });

// Spans are pairs of minutes since midnight, start then end.
struct HoursCase {
    const char* name;
    const char* text;
    std::vector<pc::PageSpan> spans;  // empty: refused
};

class PageHoursSettingTest : public ::testing::TestWithParam<HoursCase> {};

TEST_P(PageHoursSettingTest, SpansOfLocalTime)
{
    const HoursCase& c = GetParam();
    std::vector<pc::PageSpan> spans;
    std::string reason;
    // The parser must return true exactly when the case lists spans, so a refused text needs no
    // flag of its own.
    EXPECT_EQ(host::parsePageHours(c.text, spans, reason), !c.spans.empty()) << reason;
    // After a refusal only the reason is checked; what is left in spans is not something a caller
    // may count on.
    if (!c.spans.empty()) EXPECT_EQ(spans, c.spans);
    else EXPECT_FALSE(reason.empty());
}

// 23:30 is 23 * 60 + 30 = 1410. A span over midnight keeps its start above its end, 22:00-06:00
// being 1320 and 360, so code that uses spans must allow for that order. 24:00 is accepted as an
// end, 1440, but not as a start. Spans that touch, such as 60 to 120 and 120 to 180, stay
// separate. Eight spans are the most: the ninth refuses the list. Blanks, a trailing comma and an
// empty text are refused too.
INSTANTIATE_TEST_SUITE_P(
    Page, PageHoursSettingTest,
    ::testing::Values(HoursCase{"OneSpan", "18:00-23:30", {{1080, 1410}}},
                      HoursCase{"CrossesMidnight", "22:00-06:00", {{1320, 360}}},
                      HoursCase{"WholeDay", "00:00-24:00", {{0, 1440}}},
                      HoursCase{"Several", "08:00-09:00,20:00-21:00", {{480, 540}, {1200, 1260}}},
                      HoursCase{"EightSpans", "01:00-02:00,02:00-03:00,03:00-04:00,04:00-05:00,05:00-06:00,06:00-07:00,"
                                              "07:00-08:00,08:00-09:00",
                                {{60, 120}, {120, 180}, {180, 240}, {240, 300}, {300, 360}, {360, 420}, {420, 480},
                                 {480, 540}}},
                      HoursCase{"NineSpans", "01:00-02:00,02:00-03:00,03:00-04:00,04:00-05:00,05:00-06:00,06:00-07:00,"
                                             "07:00-08:00,08:00-09:00,09:00-10:00", {}},
                      HoursCase{"StartAtTheDaysEnd", "24:00-06:00", {}}, HoursCase{"NoMinutes", "18-23", {}},
                      HoursCase{"Minute60", "18:60-23:00", {}}, HoursCase{"Hour25", "18:00-25:00", {}},
                      HoursCase{"Blank", "18:00 - 23:00", {}}, HoursCase{"TrailingComma", "18:00-23:00,", {}},
                      HoursCase{"Empty", "", {}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
