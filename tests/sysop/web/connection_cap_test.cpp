#include "sysop/web/connection_cap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = host::ConnectionCap::Clock;

TEST(ConnectionCap, ANewConnectionShedsTheOneIdleLongest)
{
    host::ConnectionCap cap(3);
    std::vector<int> shed;
    Clock::time_point now{};
    int ids[3];
    for (int i = 0; i < 3; ++i) ids[i] = cap.add([&shed, i] { shed.push_back(i); }, now + std::chrono::seconds(i));
    cap.touch(ids[0], now + std::chrono::seconds(10));  // the first spoke last
    cap.add([&shed] { shed.push_back(3); }, now + std::chrono::seconds(11));
    EXPECT_EQ(shed, std::vector<int>{1}) << "the second, idle since second 1";
    EXPECT_EQ(cap.size(), 3u);
    cap.remove(ids[2]);  // closed or signed in: no longer counted
    cap.add([&shed] { shed.push_back(4); }, now + std::chrono::seconds(12));
    EXPECT_EQ(shed, std::vector<int>{1}) << "room was made by the one that went";
    EXPECT_TRUE(cap.shedOldest());
    EXPECT_EQ(shed, (std::vector<int>{1, 0}));
}

TEST(ConnectionCap, AFloodNeverGrowsIt)
{
    host::ConnectionCap cap;
    int shed = 0;
    Clock::time_point now{};
    for (int i = 0; i < 1000; ++i) cap.add([&shed] { ++shed; }, now + std::chrono::milliseconds(i));
    EXPECT_EQ(cap.size(), host::ConnectionCap::MAX_UNSIGNED);
    EXPECT_EQ(shed, 1000 - static_cast<int>(host::ConnectionCap::MAX_UNSIGNED));
    while (cap.shedOldest()) {
    }
    EXPECT_EQ(cap.size(), 0u);
    EXPECT_FALSE(cap.shedOldest());
}

}  // namespace
