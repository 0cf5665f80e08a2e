// The per-user directory of running doors: where it is, the modes it must have, the file a
// door publishes, and which doors count as running.
#include "host/attach/door_registry.h"

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <set>

#include "tests/host/attach/attach_test_support.h"

namespace {

using attach_test::TempDir;

mode_t modeOf(const std::string& path)
{
    struct stat info{};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A socket file at path, bound and then left: what a door that was killed outright leaves.
void leaveSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

pid_t endedProcess()
{
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A child killed outright that nobody has waited for yet: kill(pid, 0) still finds it.
class Zombie {
public:
    Zombie()
    {
        pid_ = fork();
        if (pid_ == 0) pause();
        kill(pid_, SIGKILL);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);  // dead, and left unreaped
    }
    ~Zombie() { waitpid(pid_, nullptr, 0); }
    Zombie(const Zombie&) = delete;
    Zombie& operator=(const Zombie&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

std::vector<host::RunningDoor> runningIn(const std::vector<std::string>& directories,
                                         std::vector<std::string>* refused = nullptr)
{
    std::vector<std::string> reasons;
    std::vector<host::RunningDoor> doors = host::runningDoors(directories, reasons);
    if (refused != nullptr) *refused = reasons;
    return doors;
}

TEST(DoorRegistry, DirectoryIsUnderTheRuntimeDirectoryOrTmp)
{
    EXPECT_EQ(host::doorDirectory("/run/user/1000"), "/run/user/1000/quendrix");
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        EXPECT_EQ(host::doorDirectory(unusable), "/tmp/quendrix-" + std::string(user->pw_name));
    }
}

TEST(DoorRegistry, TheClientLooksUnderTheRuntimeDirectoryAndInTmp)
{
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string tmp = "/tmp/quendrix-" + std::string(user->pw_name);
    EXPECT_EQ(host::doorDirectories("/run/user/1000"), (std::vector<std::string>{"/run/user/1000/quendrix", tmp}));
    EXPECT_EQ(host::doorDirectories(nullptr), std::vector<std::string>{tmp});
    EXPECT_EQ(host::doorDirectories(""), std::vector<std::string>{tmp});
}

TEST(DoorRegistry, MakesThePrivateDirectoryWhateverTheUmask)
{
    TempDir temp;
    const std::string directory = temp.file("quendrix");
    mode_t previous = umask(0777);
    std::string error;
    bool made = host::prepareDoorDirectory(directory, error);
    umask(previous);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_TRUE(host::prepareDoorDirectory(directory, error)) << "an existing one of ours is taken";
}

TEST(DoorRegistry, NarrowsAnOpenDirectoryOfOurs)
{
    TempDir temp;
    const std::string directory = temp.file("quendrix");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    chmod(directory.c_str(), 0777);
    std::string error;
    ASSERT_TRUE(host::prepareDoorDirectory(directory, error)) << error;
    EXPECT_EQ(modeOf(directory), 0700u);
}

TEST(DoorRegistry, RefusesWhatIsNotOurDirectory)
{
    TempDir temp;
    const std::string file = temp.file("file");
    std::ofstream(file) << "x";
    const std::string link = temp.file("link");
    ASSERT_EQ(mkdir(temp.file("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink(temp.file("real").c_str(), link.c_str()), 0);
    std::string error;
    EXPECT_FALSE(host::prepareDoorDirectory(file, error));
    EXPECT_FALSE(host::prepareDoorDirectory(link, error)) << "a symlink could lead anywhere";
    EXPECT_FALSE(host::prepareDoorDirectory(temp.file("missing/quendrix"), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(DoorRegistry, RefusesADirectoryOfAnotherUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's directory";
    TempDir temp;
    const std::string directory = temp.file("quendrix");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_FALSE(host::prepareDoorDirectory(directory, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST(DoorRegistry, InfoLivesBesideTheSocket)
{
    EXPECT_EQ(host::doorSocketPath("/run/user/0/quendrix", 1234), "/run/user/0/quendrix/1234.sock");
    EXPECT_EQ(host::doorInfoPath("/run/user/0/quendrix/1234.sock"), "/run/user/0/quendrix/1234.info");
    EXPECT_EQ(host::doorInfoPath("/srv/bbs/node1"), "/srv/bbs/node1.info");
}

TEST(DoorRegistry, PublishesTheCallInUtf8)
{
    pc::CallReport report{3, "J\x94RG SM\x8FTH\x07", pc::CallState::Paging, "hello"};
    host::DoorInfo info = host::doorInfoOf(report);
    EXPECT_EQ(info.node, 3);
    EXPECT_EQ(info.caller, "J\xC3\xB6RG SM\xC3\x85TH\xE2\x80\xA2") << "CP437 letters and the bell's glyph, no control";
    EXPECT_EQ(info.state, "paging");
    EXPECT_EQ(info.reason, "hello");
    report.state = pc::CallState::InChat;
    EXPECT_EQ(host::doorInfoOf(report).reason, "") << "the reason only while the door pages";
    EXPECT_EQ(host::callStateName(pc::CallState::WaitingForName), "waiting for a name");
    EXPECT_EQ(host::callStateName(pc::CallState::WaitingForReason), "waiting for a reason");
    EXPECT_EQ(host::callStateName(pc::CallState::InChat), "in chat");
}

TEST(DoorRegistry, InfoFileRoundTripsAndIsReplacedWhole)
{
    TempDir temp;
    const std::string path = temp.file("42.info");
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "in chat"}));
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "paging"}));
    host::DoorInfo read;
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.node, 7);
    EXPECT_EQ(read.caller, "ANNA LEE");
    EXPECT_EQ(read.state, "paging");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(host::readDoorInfo(temp.file("none.info"), read));
}

TEST(DoorRegistry, InfoFileKeepsThePagesReasonAndWhenTheStateBegan)
{
    TempDir temp;
    const std::string path = temp.file("42.info");
    const int64_t before = time(nullptr);
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "paging", "help \xE2\x99\xA5 files"}));
    host::DoorInfo read;
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.reason, "help \xE2\x99\xA5 files");
    EXPECT_GE(read.since, before) << "stamped when written";
    EXPECT_LE(read.since, static_cast<int64_t>(time(nullptr)));
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "in chat", "", 1767390000}));
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.reason, "");
    EXPECT_EQ(read.since, 1767390000);
}

TEST(DoorRegistry, ListsTheDoorsThatStillRun)
{
    TempDir temp;
    const pid_t self = getpid();
    leaveSocket(host::doorSocketPath(temp.path(), self));
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(host::doorSocketPath(temp.path(), self)),
                                    host::DoorInfo{2, "BOB", "paging"}));
    leaveSocket(host::doorSocketPath(temp.path(), endedProcess()));  // killed outright
    const Zombie unreaped;
    leaveSocket(host::doorSocketPath(temp.path(), unreaped.pid()));  // killed, its parent has not waited yet
    std::ofstream(temp.file("1.sock")) << "not a socket";
    leaveSocket(temp.file("x1.sock"));
    const pid_t parent = getppid();
    leaveSocket(host::doorSocketPath(temp.path(), parent));  // runs, has published nothing yet

    std::vector<host::RunningDoor> doors = runningIn({temp.path()});
    ASSERT_EQ(doors.size(), 2u);
    const host::RunningDoor& first = doors[0].pid == self ? doors[0] : doors[1];
    const host::RunningDoor& other = doors[0].pid == self ? doors[1] : doors[0];
    EXPECT_EQ(first.socketPath, host::doorSocketPath(temp.path(), self));
    EXPECT_EQ(first.info.caller, "BOB");
    EXPECT_EQ(first.info.state, "paging");
    EXPECT_EQ(other.pid, parent);
    EXPECT_EQ(other.info.state, "starting");
    std::vector<std::string> refused;
    EXPECT_TRUE(runningIn({temp.file("missing")}, &refused).empty());
    EXPECT_TRUE(refused.empty()) << "a directory that is not there is no fault";
}

TEST(DoorRegistry, ListsTheDoorsOfEveryPrivateDirectoryOfThisUser)
{
    TempDir runtime;
    TempDir tmp;
    TempDir open;
    chmod(open.path().c_str(), 0755);
    const std::string linked = tmp.file("linked");
    ASSERT_EQ(symlink(runtime.path().c_str(), linked.c_str()), 0);
    leaveSocket(host::doorSocketPath(runtime.path(), getpid()));
    leaveSocket(host::doorSocketPath(tmp.path(), getppid()));
    leaveSocket(host::doorSocketPath(open.path(), getpid()));

    std::vector<std::string> refused;
    std::vector<host::RunningDoor> doors = runningIn({runtime.path(), tmp.path(), open.path(), linked}, &refused);
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_LT(doors[0].pid, doors[1].pid);
    std::set<std::string> found{doors[0].socketPath, doors[1].socketPath};
    EXPECT_EQ(found, (std::set<std::string>{host::doorSocketPath(runtime.path(), getpid()),
                                            host::doorSocketPath(tmp.path(), getppid())}));
    EXPECT_EQ(refused, (std::vector<std::string>{open.path() + " is open to other users", linked + " is not a directory"}));
}

}  // namespace
