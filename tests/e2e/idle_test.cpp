// A door that sleeps while it waits still keeps its clock: the status row's seconds count
// down one at a time in every wait that reads keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/door_steps.h"

namespace {

// Minutes and seconds shown at column 74 of the status row as seconds, -1 when unreadable.
int timeShown(VtScreen& screen)
{
    const std::string text = cellsAt(screen, 74, 25, 6);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 3 > text.size()) return -1;
    try {
        return std::stoi(text.substr(0, colon)) * 60 + std::stoi(text.substr(colon + 1, 2));
    } catch (const std::exception&) {
        return -1;
    }
}

struct IdleWait {
    const char* name;
    bool (*reach)(DoorProcess&);
};

void PrintTo(const IdleWait& wait, std::ostream* out) { *out << wait.name; }

const IdleWait WAITS[] = {
    {"AtTheReasonPrompt", [](DoorProcess& door) { return reachReasonPrompt(door); }},
    {"InTheSysopChat", [](DoorProcess& door) { return reachSysopChat(door); }},
};

class StatusRow : public ::testing::TestWithParam<IdleWait> {};

TEST_P(StatusRow, CountsDownOneSecondAtATimeWhileTheDoorWaits)
{
    DoorDirectory directory;
    DoorProcess door(directory);
    ASSERT_TRUE(GetParam().reach(door)) << door.sysopScreen().dump();
    std::vector<int> shown;
    ASSERT_TRUE(door.waitFor([&] {
        int now = timeShown(door.sysopScreen());
        if (now >= 0 && (shown.empty() || shown.back() != now)) shown.push_back(now);
        return shown.size() >= 4;
    })) << door.sysopScreen().dump();
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] - 1) << "change " << i;
}

INSTANTIATE_TEST_SUITE_P(EveryKeyWait, StatusRow, ::testing::ValuesIn(WAITS),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
