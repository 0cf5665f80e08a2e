#include "host/web/web_sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Clock = host::WebSessions::Clock;

TEST(WebSessions, KnowTheirOwnIdsOnly)
{
    host::WebSessions sessions;
    const Clock::time_point now{};
    const std::string id = sessions.open(now);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_TRUE(sessions.valid(id, now));
    EXPECT_FALSE(sessions.valid(id.substr(0, 63), now));
    EXPECT_FALSE(sessions.valid("", now));
    EXPECT_FALSE(sessions.valid(std::string(64, '0'), now));
    EXPECT_NE(sessions.open(now), id);
    sessions.clear();
    EXPECT_FALSE(sessions.valid(id, now)) << "a new token ends every session";
}

TEST(WebSessions, ExpireWhenIdleAndNotWhileUsed)
{
    host::WebSessions sessions;
    Clock::time_point now{};
    const std::string used = sessions.open(now);
    const std::string idle = sessions.open(now);
    for (int day = 1; day <= 10; ++day) {
        now += std::chrono::hours(24);
        EXPECT_TRUE(sessions.valid(used, now)) << day;
    }
    EXPECT_FALSE(sessions.valid(idle, now));
}

TEST(WebSessions, AreBoundedForgettingTheLeastRecentlyUsed)
{
    host::WebSessions sessions;
    Clock::time_point now{};
    const std::string first = sessions.open(now);
    const std::string second = sessions.open(now + std::chrono::seconds(1));
    EXPECT_TRUE(sessions.valid(first, now + std::chrono::seconds(2)));
    for (size_t i = 2; i < host::WebSessions::MAX_SESSIONS + 5; ++i) sessions.open(now + std::chrono::seconds(3 + i));
    EXPECT_EQ(sessions.size(), host::WebSessions::MAX_SESSIONS);
    EXPECT_FALSE(sessions.valid(second, now + std::chrono::seconds(100)));
}

TEST(WebSessions, CookieIsHttpOnlyStrictAndSecureUnderTls)
{
    EXPECT_EQ(host::sessionCookie("ab12", false), "quendrix_session=ab12; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(host::sessionCookie("ab12", true), "quendrix_session=ab12; Path=/; HttpOnly; SameSite=Strict; Secure");
}

struct CookieCase {
    const char* name;
    const char* header;
    const char* value;
};

class CookieHeader : public ::testing::TestWithParam<CookieCase> {};

TEST_P(CookieHeader, GivesTheSessionsValue)
{
    EXPECT_EQ(host::cookieValue(GetParam().header, host::SESSION_COOKIE), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Headers, CookieHeader,
                         ::testing::Values(CookieCase{"Alone", "quendrix_session=ab", "ab"},
                                           CookieCase{"AmongOthers", "a=1; quendrix_session=ab; b=2", "ab"},
                                           CookieCase{"Spaced", " quendrix_session = ab ", "ab"},
                                           CookieCase{"LongerNameBefore", "xquendrix_session=ab", ""},
                                           CookieCase{"LongerNameAfter", "quendrix_sessionx=ab", ""},
                                           CookieCase{"NoValue", "quendrix_session", ""},
                                           CookieCase{"NoHeader", "", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
