#include "sysop/web/directory_follower.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/door_registry.h"
#include "tests/support/temp_dir.h"

namespace {

// Waits for the follower to wake (a test of inotify, not of time: 10 s is only a guard).
std::vector<std::string> changesAfterWake(host::DirectoryFollower& follower)
{
    pollfd one{follower.fd(), POLLIN, 0};
    if (poll(&one, 1, 10000) != 1) return {};
    return follower.takeChanges();
}

bool has(const std::vector<std::string>& changes, const std::string& path)
{
    return std::find(changes.begin(), changes.end(), path) != changes.end();
}

bool quiet(host::DirectoryFollower& follower)
{
    pollfd one{follower.fd(), POLLIN, 0};
    return poll(&one, 1, 0) == 0;
}

TEST(DirectoryFollower, HearsADoorStartChangeAndEnd)
{
    test_support::TempDir temp;
    const std::string doors = temp.file("quendrix");
    ASSERT_EQ(mkdir(doors.c_str(), 0700), 0);
    host::DirectoryFollower follower({doors});
    ASSERT_GE(follower.fd(), 0);
    EXPECT_TRUE(quiet(follower)) << "nothing happened, nothing wakes";

    const std::string socket = doors + "/4242.sock";
    std::ofstream(socket) << "";
    EXPECT_TRUE(has(changesAfterWake(follower), socket));
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{1, "Jo", "paging", "help"}));
    EXPECT_TRUE(has(changesAfterWake(follower), doors + "/4242.info")) << "the info replaced by rename";
    EXPECT_TRUE(quiet(follower)) << "all of it taken at once";
    unlink(socket.c_str());
    unlink(host::doorInfoPath(socket).c_str());
    std::vector<std::string> ended = changesAfterWake(follower);
    EXPECT_TRUE(has(ended, socket));
}

TEST(DirectoryFollower, WaitsForAMissingDirectoryAndFollowsItWhenItComes)
{
    test_support::TempDir temp;
    const std::string doors = temp.file("quendrix");
    host::DirectoryFollower follower({doors});
    EXPECT_TRUE(quiet(follower));
    ASSERT_EQ(mkdir(doors.c_str(), 0700), 0);
    EXPECT_TRUE(has(changesAfterWake(follower), doors));
    std::ofstream(doors + "/1.sock") << "";
    EXPECT_TRUE(has(changesAfterWake(follower), doors + "/1.sock"));
    std::filesystem::remove_all(doors);
    EXPECT_TRUE(has(changesAfterWake(follower), doors));
    ASSERT_EQ(mkdir(doors.c_str(), 0700), 0);
    EXPECT_TRUE(has(changesAfterWake(follower), doors)) << "made again";
    std::ofstream(doors + "/2.sock") << "";
    EXPECT_TRUE(has(changesAfterWake(follower), doors + "/2.sock"));
}

}  // namespace
