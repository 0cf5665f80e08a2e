// The one way a client connects to a door: only to a socket whose file is the user's and whose
// listener is the user's or root's, the others turned away before a byte is sent.
#include "common/door_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "host/console/socket_console.h"
#include "tests/support/attach_test_support.h"

namespace {

using attach_test::StrangersSocket;
using attach_test::TempDir;

TEST(DoorConnection, ConnectsToTheUsersOwnDoorOnly)
{
    TempDir temp;
    const std::string path = temp.file("1.sock");
    std::string error;
    auto console = host::SocketConsole::open(path, error);
    ASSERT_NE(console, nullptr) << error;
    int fd = host::connectToDoor(path, error);
    EXPECT_GE(fd, 0) << error;
    if (fd >= 0) close(fd);

    std::ofstream(temp.file("2.sock")) << "a file";
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {temp.file("2.sock"), "not a socket"},
        {temp.file("3.sock"), "No such file or directory (no door listens there)"},
        {"", "no such socket"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::connectToDoor(c.path, error), -1) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

TEST(DoorConnection, TurnsAwayASocketOfAnotherUser)
{
    const test_support::OtherUser stranger;
    if (!stranger.ready()) GTEST_SKIP() << stranger.whyNot();
    struct Case {
        const char* name;
        bool strangersFile;  // else the file is ours, and only the listener the stranger's
        std::string error;
        bool connects;  // the listener's credentials are only known once connected
    };
    const Case cases[] = {
        {"planted", true, "the socket belongs to another user (uid " + std::to_string(stranger.uid()) + "), not to you",
         false},
        {"listened on", false, ") is another user's (uid " + std::to_string(stranger.uid()) + ")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        chmod(temp.path().c_str(), 0777);  // open to others, as a directory the door has not tightened yet
        const std::string path = temp.file(std::to_string(getpid()) + ".sock");
        StrangersSocket socket(stranger, path, c.strangersFile);
        ASSERT_TRUE(socket.listening());
        std::string error;
        EXPECT_EQ(host::connectToDoor(path, error), -1);
        EXPECT_TRUE(error.ends_with(c.error)) << error;
        EXPECT_EQ(socket.connectedTo(), c.connects);
    }
}

}  // namespace
