/*
 * Feeds failed sign-ins to one throttle with a hand-held clock, so doubling, limit and forgetting
 * are checked without waiting.
 */
#include "sysop/web/login_throttle.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using Clock = host::LoginThrottle::Clock;

TEST(LoginThrottle, DoublesTheWaitOfEachGuesserUpToALimit)
{
    host::LoginThrottle throttle;
    Clock::time_point now{};
    EXPECT_EQ(throttle.failed("10.0.0.1", now), milliseconds(500));
    EXPECT_EQ(throttle.failed("10.0.0.1", now), milliseconds(1000));
    EXPECT_EQ(throttle.failed("10.0.0.1", now), milliseconds(2000));
    EXPECT_EQ(throttle.failed("10.0.0.2", now), milliseconds(500)) << "another client is not slowed by the first";
    // With 3 failures before these 40, doubling alone would reach 500 ms times 2 to the 43rd; the
    // answer must stay at MAX_DELAY.
    for (int i = 0; i < 40; ++i) throttle.failed("10.0.0.1", now);
    EXPECT_EQ(throttle.failed("10.0.0.1", now), host::LoginThrottle::MAX_DELAY);
    now += host::LoginThrottle::FORGET_AFTER + std::chrono::seconds(1);
    EXPECT_EQ(throttle.failed("10.0.0.1", now), milliseconds(500)) << "forgotten after a quiet while";
}

}  // namespace
