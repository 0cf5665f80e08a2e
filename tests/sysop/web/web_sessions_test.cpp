/*
 * Tests the two in-memory stores behind signing in: sessions, which last as long as they are used,
 * and pairing codes, which work once. Both take the current time in seconds as an argument, so the
 * tests move the clock by passing other numbers. Both are bounded and drop entries when full, and
 * sessions can also be carried over through records and restore.
 */
#include "sysop/web/web_sessions.h"

#include <gtest/gtest.h>

#include "sysop/web/pairing_codes.h"

namespace {

TEST(WebSessions, KnowTheirOwnIdsAndKeepOnlyTheirHashes)
{
    host::WebSessions sessions;
    const std::string id = sessions.open("anna", 1000);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(sessions.signIn(id, 1000), "anna");
    // One digit short, empty, the right length but unknown, and one digit too long.
    for (const std::string& wrong : {id.substr(0, 63), std::string(), std::string(64, '0'), id + "0"}) {
        EXPECT_EQ(sessions.signIn(wrong, 1000), std::nullopt) << wrong;
    }
    ASSERT_EQ(sessions.records().size(), 1u);
    EXPECT_EQ(sessions.records()[0].hash, host::sha256Hex(id));
    EXPECT_NE(sessions.records()[0].hash, id) << "a reader of the state file cannot sign in with what it holds";
    // The stored hash is also 64 hex digits, so it has the form of an id and must still not work
    // as one.
    EXPECT_EQ(sessions.signIn(sessions.records()[0].hash, 1000), std::nullopt);
    EXPECT_NE(sessions.open("anna", 1000), id);
    sessions.clear();
    EXPECT_EQ(sessions.signIn(id, 1000), std::nullopt) << "a new token ends every session";
}

TEST(WebSessions, Sha256IsTheStandardOne)
{
    // FIPS 180-2's example.
    EXPECT_EQ(host::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WebSessions, ExpireWhenIdleAndNotWhileUsed)
{
    host::WebSessions sessions;
    int64_t now = 0;
    const std::string used = sessions.open("a", now);
    const std::string idle = sessions.open("b", now);
    for (int day = 1; day <= 10; ++day) {
        now += 24 * 3600;
        // Signing in also renews the session, so it never idles longer than a day here, while the
        // other goes unseen for all ten.
        EXPECT_TRUE(sessions.signIn(used, now)) << day;
    }
    EXPECT_FALSE(sessions.signIn(idle, now));
}

TEST(WebSessions, AreBoundedForgettingTheLongestUnseen)
{
    host::WebSessions sessions;
    const std::string first = sessions.open("a", 0);
    const std::string second = sessions.open("b", 1);
    // Moves the first session's last use to 2, which leaves the second, last seen at 1, as the
    // next to be forgotten.
    EXPECT_TRUE(sessions.signIn(first, 2));
    for (size_t i = 2; i < host::WebSessions::MAX_SESSIONS + 5; ++i) sessions.open("c", static_cast<int64_t>(3 + i));
    EXPECT_EQ(sessions.records().size(), host::WebSessions::MAX_SESSIONS);
    EXPECT_FALSE(sessions.signIn(second, 100));
}

TEST(WebSessions, RestoredFromTheStateFileWithoutTheExpired)
{
    host::WebSessions before;
    const std::string kept = before.open("anna", 100);
    const std::string old = before.open("bob", 0);
    host::WebSessions after;
    // At this time anna has been idle for IDLE_LIMIT - 50 seconds and bob for IDLE_LIMIT + 50.
    after.restore(before.records(), host::WebSessions::IDLE_LIMIT + 50);
    EXPECT_EQ(after.signIn(kept, host::WebSessions::IDLE_LIMIT + 50), "anna");
    EXPECT_EQ(after.signIn(old, host::WebSessions::IDLE_LIMIT + 50), std::nullopt);
}

TEST(PairingCodes, SignInOnceWithinTenMinutes)
{
    host::PairingCodes codes;
    const std::string code = codes.issue("anna", 0);
    EXPECT_EQ(code.size(), 32u);
    // A wrong code must not use up the real one, which the next line still takes.
    EXPECT_EQ(codes.take(code.substr(1), 1), std::nullopt);
    EXPECT_EQ(codes.take(code, 1), "anna");
    EXPECT_EQ(codes.take(code, 2), std::nullopt) << "used";
    const std::string late = codes.issue("bob", 0);
    EXPECT_EQ(codes.take(late, host::PairingCodes::VALID_FOR + 1), std::nullopt) << "expired";
    // Time 0 would be within the limit again, so this fails only because the expired attempt
    // removed the code.
    EXPECT_EQ(codes.take(late, 0), std::nullopt) << "and gone";
    EXPECT_EQ(codes.take("", 0), std::nullopt);
}

TEST(PairingCodes, AreBoundedDroppingTheOldest)
{
    host::PairingCodes codes;
    const std::string first = codes.issue("a", 0);
    const std::string second = codes.issue("b", 0);
    // Adds MAX_CODES - 1 codes to the two above, one too many. All carry time 0, so the order of
    // issue decides which one goes.
    for (size_t i = 2; i < host::PairingCodes::MAX_CODES + 1; ++i) codes.issue("c", 0);
    EXPECT_EQ(codes.take(first, 0), std::nullopt);
    EXPECT_EQ(codes.take(second, 0), "b");
}

}  // namespace
