// The sysop's hours and the cooldown between one caller's pages, on the door's clock.
#include <map>
#include <string>
#include <vector>

#include "app/page_rules.h"
#include "tests/app/page_fixture.h"

namespace {

constexpr uint16_t at(int hour, int minute) { return static_cast<uint16_t>(hour * 60 + minute); }

struct HoursCase {
    const char* name;
    std::vector<pc::PageSpan> hours;
    int hour;
    int minute;
    bool inside;
};

class PageHoursTest : public ::testing::TestWithParam<HoursCase> {};

TEST_P(PageHoursTest, ASpanTakesItsStartNotItsEnd)
{
    const HoursCase& c = GetParam();
    pc::LocalTime now;
    now.hour = static_cast<uint8_t>(c.hour);
    now.minute = static_cast<uint8_t>(c.minute);
    EXPECT_EQ(insidePageHours(c.hours, now), c.inside);
}

const std::vector<pc::PageSpan> EVENING{{at(18, 0), at(23, 0)}};
const std::vector<pc::PageSpan> NIGHT{{at(22, 0), at(6, 0)}};
const std::vector<pc::PageSpan> TWO{{at(8, 0), at(9, 0)}, {at(20, 0), at(21, 0)}};
const std::vector<pc::PageSpan> WHOLE_DAY{{0, at(24, 0)}};

INSTANTIATE_TEST_SUITE_P(
    Page, PageHoursTest,
    ::testing::Values(HoursCase{"NoHoursIsAlways", {}, 3, 0, true}, HoursCase{"BeforeTheStart", EVENING, 17, 59, false},
                      HoursCase{"AtTheStart", EVENING, 18, 0, true}, HoursCase{"BeforeTheEnd", EVENING, 22, 59, true},
                      HoursCase{"AtTheEnd", EVENING, 23, 0, false},
                      HoursCase{"NightBeforeMidnight", NIGHT, 23, 30, true},
                      HoursCase{"NightAtMidnight", NIGHT, 0, 0, true},
                      HoursCase{"NightBeforeItsEnd", NIGHT, 5, 59, true}, HoursCase{"NightAtItsEnd", NIGHT, 6, 0, false},
                      HoursCase{"NightAtNoon", NIGHT, 12, 0, false}, HoursCase{"SecondSpan", TWO, 20, 30, true},
                      HoursCase{"BetweenSpans", TWO, 12, 0, false},
                      HoursCase{"WholeDayLastMinute", WHOLE_DAY, 23, 59, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PageHours, AreToldAsTheSysopWroteThem)
{
    EXPECT_EQ(pageHoursText(TWO), "08:00-09:00, 20:00-21:00");
    EXPECT_EQ(pageHoursText(NIGHT), "22:00-06:00");
    EXPECT_EQ(pageHoursText(WHOLE_DAY), "00:00-24:00");
}

TEST(PageCooldown, CountsMinutesAcrossDaysAndYears)
{
    EXPECT_EQ(minuteNumber({.year = 1970, .month = 1, .day = 1}), 0);
    EXPECT_EQ(minuteNumber({.year = 2000, .month = 3, .day = 1, .hour = 1, .minute = 2}), 11017 * 1440 + 62);
    EXPECT_EQ(minuteNumber({.year = 2027, .month = 1, .day = 1}) -
                  minuteNumber({.year = 2026, .month = 12, .day = 31, .hour = 23, .minute = 58}),
              2);
    EXPECT_EQ(minuteNumber({.year = 2024, .month = 3, .day = 1}) - minuteNumber({.year = 2024, .month = 2, .day = 28}),
              2 * 1440) << "a leap year's 29 February";
}

struct CooldownCase {
    const char* name;
    int64_t lastPage;
    int64_t now;
    int64_t left;
};

class CooldownLeftTest : public ::testing::TestWithParam<CooldownCase> {};

TEST_P(CooldownLeftTest, IsWhatRemainsOfTheCooldown)
{
    EXPECT_EQ(cooldownLeft(GetParam().lastPage, GetParam().now, 5), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Page, CooldownLeftTest,
                         ::testing::Values(CooldownCase{"SameMinute", 100, 100, 5}, CooldownCase{"FourLater", 100, 104, 1},
                                           CooldownCase{"FiveLater", 100, 105, 0},
                                           CooldownCase{"ClockPutBack", 100, 90, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// The callers' last pages, as a state file would keep them.
struct KeptPages final : pc::PageTimes {
    bool lastPage(std::string_view caller, int64_t& minute) override
    {
        auto found = minutes.find(std::string(caller));
        if (found == minutes.end()) return false;
        minute = found->second;
        return true;
    }
    bool notePage(std::string_view caller, int64_t minute, std::string& error) override
    {
        if (!writable) {
            error = "/state/page-times: Read-only file system";
            return false;
        }
        minutes[std::string(caller)] = minute;
        return true;
    }
    std::map<std::string, int64_t> minutes;
    bool writable = true;
};

class PageRulesTest : public PageFixture {
protected:
    PageRulesTest() { machine.pc.attachPageTimes(&kept); }
    // The page as far as the light: answered by the sysop at once when it pages him.
    void page()
    {
        line.pushCallerBytes("help me\r");
        answerAtOnce();
        pageSysop(door, chat);
    }
    void answerAtOnce()
    {
        sysop.typeOnceShown([](const pc::VideoState& video) { return video.character(28, 14) == 'P'; });
        sysop.type("x");
    }
    int64_t nowMinute() { return minuteNumber(machine.clock.localTime()); }

    KeptPages kept;
};

struct CooldownPageCase {
    const char* name;
    int64_t minutesAgo;  // < 0: no page kept
    bool writable;
    bool paged;
    std::string said;     // to the caller; empty: nothing
    std::string errorLine;
};

class CooldownPageTest : public PageRulesTest, public ::testing::WithParamInterface<CooldownPageCase> {};

TEST_P(CooldownPageTest, ASecondPageInsideTheCooldownPagesNoOne)
{
    const CooldownPageCase& c = GetParam();
    setRules(pc::Unanswered::Message, 5);
    if (c.minutesAgo >= 0) kept.minutes["ALICE SMITH"] = nowMinute() - c.minutesAgo;
    kept.minutes["BOB"] = nowMinute();  // another caller's page holds no one else up
    kept.writable = c.writable;
    const int64_t before = kept.minutes.count("ALICE SMITH") != 0 ? kept.minutes["ALICE SMITH"] : -1;
    line.pushCallerBytes("help me\r");
    if (c.paged) answerAtOnce();
    pageSysop(door, chat);
    EXPECT_EQ(chat.sysopAnswered, c.paged);
    EXPECT_EQ(side.reported(pc::CallState::Paging), c.paged);
    EXPECT_FALSE(side.reported(pc::CallState::Unanswered)) << "a cooldown asks for no message";
    const std::string remote = sent();
    EXPECT_NE(remote.find(c.said), std::string::npos) << remote;
    const int64_t expected = c.paged && c.writable ? nowMinute() : before;
    EXPECT_EQ(kept.minutes.count("ALICE SMITH") != 0 ? kept.minutes["ALICE SMITH"] : -1, expected);
    EXPECT_EQ(machine.pc.standardError(), c.errorLine);
    EXPECT_NE(machine.readFile("PAGE.LOG").find("help me"), std::string::npos) << "every reason is logged";
}

INSTANTIATE_TEST_SUITE_P(
    Page, CooldownPageTest,
    ::testing::Values(
        CooldownPageCase{"FirstPage", -1, true, true, "", ""},
        CooldownPageCase{"ThreeMinutesAgo", 3, true, false,
                         "You paged the sysop a short while ago: you may page again in 2 minutes.", ""},
        CooldownPageCase{"FourMinutesAgo", 4, true, false, "you may page again in 1 minute.", ""},
        CooldownPageCase{"FiveMinutesAgo", 5, true, true, "", ""},
        CooldownPageCase{"CannotBeKept", -1, false, true, "",
                         "cannot keep the time of this page for QUENDRIX_PAGE_COOLDOWN: /state/page-times: Read-only "
                         "file system\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PageRulesTest, WithNowhereToKeepPagesTheDoorPagesAndSaysWhy)
{
    machine.pc.attachPageTimes(nullptr);
    setRules(pc::Unanswered::AsDesigned, 5);
    page();
    EXPECT_TRUE(chat.sysopAnswered);
    EXPECT_NE(machine.pc.standardError().find("no home directory"), std::string::npos);
}

struct HoursPageCase {
    const char* name;
    pc::Unanswered mode;
    std::string typed;
    std::vector<std::string> said;
};

class HoursPageTest : public PageRulesTest, public ::testing::WithParamInterface<HoursPageCase> {};

TEST_P(HoursPageTest, OutsideTheHoursTheCallerIsToldThemAndTheUnansweredRuleApplies)
{
    const HoursPageCase& c = GetParam();
    setRules(c.mode, 5, EVENING);  // 09:07 is outside
    typeWhenUnanswered(c.typed);
    line.pushCallerBytes("help me\r");
    pageSysop(door, chat);
    EXPECT_FALSE(side.reported(pc::CallState::Paging)) << "the sysop is not paged";
    EXPECT_EQ(sysop.tonesStarted(), 0);
    EXPECT_EQ(cells(29, 15, 6), "      ");
    EXPECT_TRUE(kept.minutes.empty()) << "a page that paged no one starts no cooldown";
    const std::string remote = sent();
    size_t found = 0;
    for (const std::string& said : c.said) {
        found = remote.find(said, found);
        ASSERT_NE(found, std::string::npos) << said;
    }
    EXPECT_EQ(remote.find("did not answer"), std::string::npos);
    EXPECT_EQ(side.reported(pc::CallState::MessageLeft), c.mode == pc::Unanswered::Message);
}

INSTANTIATE_TEST_SUITE_P(
    Page, HoursPageTest,
    ::testing::Values(HoursPageCase{"AsDesigned", pc::Unanswered::AsDesigned, "",
                                    {"The sysop takes pages 18:00-23:00 (the board's time)."}},
                      HoursPageCase{"Tell", pc::Unanswered::Tell, "", {"The sysop takes pages 18:00-23:00"}},
                      HoursPageCase{"Message", pc::Unanswered::Message, "see you\r\r",
                                    {"The sysop takes pages 18:00-23:00", "Leave the sysop a message",
                                     "Thank you: the sysop will get your message."}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PageRulesTest, InsideTheHoursThePageGoesOut)
{
    setRules(pc::Unanswered::AsDesigned, 0, {{at(9, 0), at(9, 30)}});
    page();
    EXPECT_TRUE(chat.sysopAnswered);
}

}  // namespace
