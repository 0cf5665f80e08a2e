// The Busy address: which paths are one, and what the notification app is told.
#include "sysop/web/busy_action.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* name;
    const char* path;
    bool busy;
    pid_t door;
    const char* code;
};

class BusyPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(BusyPath, IsADoorsPageWithBusyAndTheCodeAfterIt)
{
    pid_t door = 0;
    std::string code = "unchanged";
    EXPECT_EQ(host::busyPath(GetParam().path, door, code), GetParam().busy);
    if (!GetParam().busy) return;
    EXPECT_EQ(door, GetParam().door);
    EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusyPath,
    ::testing::Values(PathCase{"ADoorsBusyCode", "/door/4242/busy/0123456789abcdef0123456789abcdef", true, 4242,
                               "0123456789abcdef0123456789abcdef"},
                      PathCase{"AnEmptyCode", "/door/7/busy/", true, 7, ""},  // refused later, as any wrong code
                      PathCase{"ACodeWithASlash", "/door/7/busy/a/b", true, 7, "a/b"},
                      PathCase{"TheDoorsPage", "/door/4242", false, 0, ""},
                      PathCase{"TheDoorsPageWithASlash", "/door/4242/", false, 0, ""},
                      PathCase{"NoDoor", "/door//busy/x", false, 0, ""},
                      PathCase{"ANegativeDoor", "/door/-1/busy/x", false, 0, ""},
                      PathCase{"DoorZero", "/door/0/busy/x", false, 0, ""},
                      PathCase{"ADoorNotANumber", "/door/12x/busy/x", false, 0, ""},
                      PathCase{"ADoorTooLarge", "/door/99999999999999999999/busy/x", false, 0, ""},
                      PathCase{"NoSlashAfterBusy", "/door/7/busyx", false, 0, ""},
                      PathCase{"BusyWithoutTheDoor", "/busy/7/x", false, 0, ""},
                      PathCase{"TheRoot", "/", false, 0, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BusyAnswer, SaysPlainlyWhatHappenedAndOnlyAPostSends)
{
    const host::HttpAnswer sent = host::busyAnswer(host::BusyOutcome::Sent);
    EXPECT_EQ(sent.status, 200u);
    EXPECT_EQ(sent.body, "Sent to the caller: Back in 5 minutes.\n");
    EXPECT_EQ(host::busyAnswer(host::BusyOutcome::Refused).status, 403u);
    EXPECT_EQ(host::busyAnswer(host::BusyOutcome::Unreachable).status, 503u);
    const host::HttpAnswer got = host::busyNotPosted();
    EXPECT_EQ(got.status, 405u);
    ASSERT_EQ(got.headers.size(), 1u);
    EXPECT_EQ(got.headers[0], (std::pair<std::string, std::string>{"Allow", "POST"}));
}

}  // namespace
