/*
 * Writes refusals to a string stream at chosen times and compares the whole text, so a line too
 * many shows as well as a missing one.
 */
#include "sysop/web/refusal_log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Clock = host::RefusalLog::Clock;

TEST(RefusalLog, SaysEachRefusalOnOneLineAtMostOnceAMinuteForEachKind)
{
    std::ostringstream err;
    host::RefusalLog log(err);
    Clock::time_point now{};
    log.refused("origin", "a WebSocket from http://evil.example", now);
    EXPECT_EQ(err.str(), "quendrix: refused a WebSocket from http://evil.example\n");
    for (int i = 0; i < 1000; ++i) log.refused("origin", "a WebSocket from http://evil.example", now + std::chrono::seconds(1));
    log.refused("session", "a sign-in: unknown session", now + std::chrono::seconds(2));
    EXPECT_EQ(err.str(),
              "quendrix: refused a WebSocket from http://evil.example\n"
              "quendrix: refused a sign-in: unknown session\n")
        << "another kind is said at once";
    // The quiet time runs from the last line written, not from the last refusal held back: those
    // came a second after the first line, and this one is still said, with their count of 1000.
    log.refused("origin", "a WebSocket from http://other.example", now + host::RefusalLog::QUIET);
    EXPECT_TRUE(err.str().ends_with(
        "quendrix: refused a WebSocket from http://other.example (and 1000 more like it in the last minutes)\n"))
        << err.str();
}

}  // namespace
