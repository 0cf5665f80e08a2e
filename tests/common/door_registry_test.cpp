// The per-user directory of running doors: where it is, the modes it must have, the file a
// door publishes, and which doors count as running.
#include "common/door_registry.h"

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/attach_test_support.h"
#include "tests/support/environment_of.h"
#include "tests/support/other_user.h"

namespace {

using attach_test::TempDir;

// Tests the directories through which running doors are found: where they lie, how they are made
// private, what the info file beside each socket holds and which sockets count as doors. The tests
// work on real files, processes and modes, with helpers that leave sockets behind, end processes
// and act as another user; those that need such a user are skipped when there is none. In most of
// them a door is a socket named after a pid, so the tests use pids whose state they know: their
// own, their parent's and those of children they have ended. This helper uses lstat, so a symlink
// is judged by itself and not by its target.
mode_t modeOf(const std::string& path)
{
    struct stat info{};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A socket file at path, bound and then left: what a door that was killed outright leaves.
bool bindAndLeave(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the array holds. The address was zeroed before, so the path stays
    // terminated, though a longer one would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind creates the file; close gives up the socket but leaves the file on the disk. The result
    // is returned rather than asserted, so the function can also serve inside the stranger's
    // lambda further down.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// A failed ASSERT leaves this helper, not the test that called it, which goes on with the failure
// recorded.
void leaveSocket(const std::string& path) { ASSERT_TRUE(bindAndLeave(path)) << path; }

// Gives a pid that has just ceased to exist: the child ends at once and is reaped here.
pid_t endedProcess()
{
    pid_t pid = fork();
    // _exit skips the exit handlers and buffered output that the child has inherited from the test
    // program.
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
        // The child sleeps until the signal comes, so it cannot end in some other way first.
        if (pid_ == 0) pause();
        kill(pid_, SIGKILL);
        siginfo_t info{};
        // WNOWAIT waits for the death but leaves the child waitable. Without this call the test
        // could look while the child is still dying.
        waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);  // dead, and left unreaped
    }
    // Reaps the child for good, so no zombie outlives the test.
    ~Zombie() { waitpid(pid_, nullptr, 0); }
    // A copy would wait for the same pid a second time.
    Zombie(const Zombie&) = delete;
    Zombie& operator=(const Zombie&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

using test_support::environmentOf;
using test_support::Variables;

// Lets a test leave out the reasons for refused directories when it has no use for them. They are
// collected in any case, since runningDoors wants somewhere to put them.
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
    // Unset, empty and relative values are all unusable and lead to the same directory in /tmp.
    // The cast is needed because a braced list must have elements of one type, and nullptr has its
    // own.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        EXPECT_EQ(host::doorDirectory(unusable), "/tmp/quendrix-" + std::string(user->pw_name));
    }
}

TEST(DoorRegistry, TheStateDirectoryIsTheUsersOwn)
{
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    // Copied, since the structure behind getpwuid may be overwritten by a later call.
    const std::string databaseHome = user->pw_dir;
    struct Case {
        Variables variables;
        std::string directory;
    };
    // An absolute XDG_STATE_HOME comes first, then an absolute HOME, then the home in the user
    // database. A relative value is passed over as if unset, and the slash at the end of
    // "/home/bbs/" must not be doubled.
    const Case cases[] = {
        {{{"XDG_STATE_HOME", "/srv/state"}, {"HOME", "/home/bbs"}}, "/srv/state/quendrix"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/bbs/"}}, "/home/bbs/.local/state/quendrix"},
        {{{"HOME", "relative"}}, databaseHome + "/.local/state/quendrix"},
        {{}, databaseHome + "/.local/state/quendrix"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::stateDoorDirectory(environmentOf(c.variables)), c.directory);
}

TEST(DoorRegistry, TheClientLooksUnderTheRuntimeDirectoryInTmpAndInTheStateDirectories)
{
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string tmp = "/tmp/quendrix-" + std::string(user->pw_name);
    const std::string databaseState = std::string(user->pw_dir) + "/.local/state/quendrix";
    const Variables login{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/sysop"}};
    std::vector<std::string> directories = host::doorDirectories(environmentOf(login));
    // Makes begin() + 4 valid. Only the first four are compared, in order of preference, so more
    // directories may follow them.
    ASSERT_GE(directories.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(directories.begin(), directories.begin() + 4),
              (std::vector<std::string>{"/run/user/1000/quendrix", tmp, "/home/sysop/.local/state/quendrix",
                                        databaseState}));
    // With nothing set, the runtime directory falls back to the one in /tmp and the home to the
    // database's, so both would come up twice if repeats were not dropped.
    directories = host::doorDirectories(environmentOf({}));
    ASSERT_GE(directories.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(directories.begin(), directories.begin() + 2),
              (std::vector<std::string>{tmp, databaseState})) << "each once";
}

TEST(DoorRegistry, MakesThePrivateDirectoryWhateverTheUmask)
{
    TempDir temp;
    const std::string directory = temp.file("quendrix");
    // The harshest umask: mkdir alone would give a directory with no permissions at all, so 0700
    // has to be set explicitly afterwards.
    mode_t previous = umask(0777);
    std::string notes;
    std::string error;
    bool made = host::prepareDoorDirectory(directory, notes, error);
    // Restored before anything is asserted, as the umask belongs to the whole process and a failed
    // ASSERT would leave it at 0777 for the tests after this one.
    umask(previous);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_TRUE(host::prepareDoorDirectory(directory, notes, error)) << "an existing one of ours is taken";
}

TEST(DoorRegistry, NarrowsAnOpenDirectoryOfOurs)
{
    TempDir temp;
    const std::string directory = temp.file("quendrix");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    // The mode given to mkdir is reduced by the umask; chmod sets exactly 0777.
    chmod(directory.c_str(), 0777);
    std::string notes;
    std::string error;
    ASSERT_TRUE(host::prepareDoorDirectory(directory, notes, error)) << error;
    EXPECT_EQ(modeOf(directory), 0700u);
}

TEST(DoorRegistry, RefusesWhatIsNotOurDirectory)
{
    TempDir temp;
    const std::string file = temp.file("file");
    std::ofstream(file) << "x";
    const std::string link = temp.file("link");
    // The link leads to a directory that would pass by itself, ours and 0700, so a refusal can be
    // due to nothing but the link.
    ASSERT_EQ(mkdir(temp.file("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink(temp.file("real").c_str(), link.c_str()), 0);
    std::string notes;
    std::string error;
    EXPECT_FALSE(host::prepareDoorDirectory(file, notes, error));
    EXPECT_FALSE(host::prepareDoorDirectory(link, notes, error)) << "a symlink could lead anywhere";
    // One level may be created, its parents not. The error has to name the path, so the user can
    // see which part is absent.
    EXPECT_FALSE(host::prepareDoorDirectory(temp.file("missing/quendrix"), notes, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(DoorRegistry, RefusesADirectoryOfAnotherUser)
{
    // Giving a directory away with chown takes root's rights.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's directory";
    TempDir temp;
    const std::string directory = temp.file("quendrix");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
    std::string notes;
    std::string error;
    EXPECT_FALSE(host::prepareDoorDirectory(directory, notes, error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST(DoorRegistry, InfoLivesBesideTheSocket)
{
    EXPECT_EQ(host::doorSocketPath("/run/user/0/quendrix", 1234), "/run/user/0/quendrix/1234.sock");
    EXPECT_EQ(host::doorInfoPath("/run/user/0/quendrix/1234.sock"), "/run/user/0/quendrix/1234.info");
    // A path that does not end in .sock gets .info added instead of having its ending replaced.
    EXPECT_EQ(host::doorInfoPath("/srv/bbs/node1"), "/srv/bbs/node1.info");
}

TEST(DoorRegistry, PublishesTheCallInUtf8)
{
    // The caller's name is in code page 437: 94h is the letter U+00F6, 8Fh is U+00C5, and the
    // control 07h has the glyph U+2022. The published text must hold the UTF-8 for these.
    pc::CallReport report{3, "J\x94RG SM\x8FTH\x07", pc::CallState::Paging, "hello", ""};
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
    EXPECT_EQ(host::callStateName(pc::CallState::PageMissed), "page missed");
    EXPECT_EQ(host::callStateName(pc::CallState::PageCalledOff), "page called off");
    // A Tab is the exception to drawing controls as their glyphs, in the name as well as in the
    // reason.
    report = {3, "ANN\tLEE", pc::CallState::Paging, "files\there", ""};
    EXPECT_EQ(host::doorInfoOf(report).reason, "files here") << "a Tab is a blank, not the glyph of 09h";
    EXPECT_EQ(host::doorInfoOf(report).caller, "ANN LEE");
    report.state = pc::CallState::MessageLeft;
    // The newline stays because it separates the lines of a message; the Tab after it becomes a
    // blank like the others.
    report.message = "call me\n\tat nine";
    EXPECT_EQ(host::doorInfoOf(report).message, "call me\n at nine") << "nor in a message's line";
}

TEST(DoorRegistry, InfoFileRoundTripsAndIsReplacedWhole)
{
    TempDir temp;
    const std::string path = temp.file("42.info");
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "in chat"}));
    // The second write must replace the first completely, so that reading finds "paging" and no
    // trace of "in chat".
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "paging"}));
    host::DoorInfo read;
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.node, 7);
    EXPECT_EQ(read.caller, "ANNA LEE");
    EXPECT_EQ(read.state, "paging");
    // The name with .new added must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    EXPECT_EQ(modeOf(path), 0600u);
    // Before a door has published anything there is no file; reading then fails and must not look
    // like a door with empty fields.
    EXPECT_FALSE(host::readDoorInfo(temp.file("none.info"), read));
}

TEST(DoorRegistry, InfoFileKeepsThePagesReasonAndWhenTheStateBegan)
{
    TempDir temp;
    const std::string path = temp.file("42.info");
    // Taken before the write, so that the stamp must fall between this time and the one read
    // afterwards. The range allows for a second passing in between.
    const int64_t before = time(nullptr);
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "paging", "help \xE2\x99\xA5 files"}));
    host::DoorInfo read;
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.reason, "help \xE2\x99\xA5 files");
    EXPECT_GE(read.since, before) << "stamped when written";
    EXPECT_LE(read.since, static_cast<int64_t>(time(nullptr)));
    // A time given by the caller is kept as it is; the clock is used when since was left unset, as
    // in the write above.
    ASSERT_TRUE(host::writeDoorInfo(path, host::DoorInfo{7, "ANNA LEE", "in chat", "", 1767390000}));
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.reason, "");
    EXPECT_EQ(read.since, 1767390000);
    EXPECT_FALSE(read.attached);
}

// What only the web console reads: the page's codes, the waiting line, a client's hold.
TEST(DoorRegistry, InfoFileKeepsThePagesCodesTheLineAndWhetherAClientHoldsTheConsole)
{
    TempDir temp;
    const std::string path = temp.file("42.info");
    // The other fields are filled in by name, because the braces reach no further than the first
    // three.
    host::DoorInfo info{0, "", std::string(host::WAITING_FOR_CALLER)};
    info.answerCode = "0123456789abcdef0123456789abcdef";
    info.busyCode = "fedcba9876543210fedcba9876543210";
    info.line = "COM1=listen:0.0.0.0:2323";
    info.attached = true;
    ASSERT_TRUE(host::writeDoorInfo(path, info));
    host::DoorInfo read;
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.answerCode, info.answerCode);
    EXPECT_EQ(read.busyCode, info.busyCode);
    EXPECT_EQ(read.line, info.line);
    EXPECT_TRUE(read.attached);
}

// After a page nobody answered the web console still needs its reason, and once the caller
// has left a message, the message, line by line.
TEST(DoorRegistry, PublishesAnUnansweredPageAndItsMessage)
{
    // The report already carries a message, but in the state Unanswered it must not be published
    // yet. The reason, on the other hand, stays beyond the paging state.
    pc::CallReport report{3, "ANNA", pc::CallState::Unanswered, "help", "never shown before it is left"};
    host::DoorInfo info = host::doorInfoOf(report);
    EXPECT_EQ(info.state, "unanswered");
    EXPECT_EQ(info.reason, "help");
    EXPECT_EQ(info.message, "");
    report.state = pc::CallState::MessageLeft;
    report.message = "call me\nat 9 \x07";
    info = host::doorInfoOf(report);
    EXPECT_EQ(info.state, "message left");
    EXPECT_EQ(info.message, "call me\nat 9 \xE2\x80\xA2");

    TempDir temp;
    const std::string path = temp.file("42.info");
    ASSERT_TRUE(host::writeDoorInfo(path, info));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file has one key and value to a line, so a message of two lines takes two "message"
    // entries. Reading joins them again with a newline.
    EXPECT_NE(text.str().find("state message left\nreason help\nmessage call me\nmessage at 9 \xE2\x80\xA2\n"),
              std::string::npos)
        << text.str();
    host::DoorInfo read;
    ASSERT_TRUE(host::readDoorInfo(path, read));
    EXPECT_EQ(read.message, info.message);
    EXPECT_EQ(read.reason, "help");
}

TEST(DoorRegistry, ListsTheDoorsThatStillRun)
{
    TempDir temp;
    const pid_t self = getpid();
    // Seven names go into the directory, one of them an info file; of the six entries ending in
    // .sock two count as running doors, the test's own and its parent's.
    leaveSocket(host::doorSocketPath(temp.path(), self));
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(host::doorSocketPath(temp.path(), self)),
                                    host::DoorInfo{2, "BOB", "paging"}));
    leaveSocket(host::doorSocketPath(temp.path(), endedProcess()));  // killed outright
    const Zombie unreaped;
    leaveSocket(host::doorSocketPath(temp.path(), unreaped.pid()));  // killed, its parent has not waited yet
    // Pid 1 does run, so it must be the file type that rules this entry out.
    std::ofstream(temp.file("1.sock")) << "not a socket";
    // A real socket, but its name is not a plain number and so gives no pid to look for.
    leaveSocket(temp.file("x1.sock"));
    const pid_t parent = getppid();
    leaveSocket(host::doorSocketPath(temp.path(), parent));  // runs, has published nothing yet

    std::vector<host::RunningDoor> doors = runningIn({temp.path()});
    ASSERT_EQ(doors.size(), 2u);
    // Which of the two pids is lower is not known, so the doors are told apart by pid and not by
    // position.
    const host::RunningDoor& first = doors[0].pid == self ? doors[0] : doors[1];
    const host::RunningDoor& other = doors[0].pid == self ? doors[1] : doors[0];
    EXPECT_EQ(first.socketPath, host::doorSocketPath(temp.path(), self));
    EXPECT_EQ(first.info.caller, "BOB");
    EXPECT_EQ(first.info.state, "paging");
    EXPECT_EQ(other.pid, parent);
    // A door whose info file is not there yet is listed with a state of its own instead of being
    // left out.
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
    // Readable by others is already too open, even though they cannot write to it.
    chmod(open.path().c_str(), 0755);
    const std::string linked = tmp.file("linked");
    // The link points to a directory that is searched anyway. If it were followed, the door in
    // there would turn up twice.
    ASSERT_EQ(symlink(runtime.path().c_str(), linked.c_str()), 0);
    leaveSocket(host::doorSocketPath(runtime.path(), getpid()));
    leaveSocket(host::doorSocketPath(tmp.path(), getppid()));
    // The same pid as in the first directory, and it runs, so the mode of the directory is the
    // sole reason to leave it out.
    leaveSocket(host::doorSocketPath(open.path(), getpid()));

    std::vector<std::string> refused;
    std::vector<host::RunningDoor> doors = runningIn({runtime.path(), tmp.path(), open.path(), linked}, &refused);
    ASSERT_EQ(doors.size(), 2u);
    // The list is sorted by pid across the directories, not grouped by them.
    EXPECT_LT(doors[0].pid, doors[1].pid);
    std::set<std::string> found{doors[0].socketPath, doors[1].socketPath};
    EXPECT_EQ(found, (std::set<std::string>{host::doorSocketPath(runtime.path(), getpid()),
                                            host::doorSocketPath(tmp.path(), getppid())}));
    // The reasons come in the order in which the directories were given, one for each refused.
    EXPECT_EQ(refused, (std::vector<std::string>{open.path() + " is open to other users", linked + " is not a directory"}));
}

TEST(DoorRegistryWithAStranger, WhatAnotherUserPutInAnOpenDirectoryIsNeitherListedNorKept)
{
    const test_support::OtherUser stranger;
    if (!stranger.ready()) GTEST_SKIP() << stranger.whyNot();
    TempDir temp;
    // With a running pid in a proper name, the entry looks right in all but its owner.
    const std::string planted = host::doorSocketPath(temp.path(), getpid());  // a pid that runs
    const std::string link = temp.file("link");
    // This has to come first, or the stranger could not create anything in here.
    chmod(temp.path().c_str(), 0777);  // open to others for a while
    ASSERT_TRUE(stranger.run([&] {
        // Runs as the stranger, so the socket, the info file and the link all belong to him.
        return bindAndLeave(planted) &&
               host::writeDoorInfo(host::doorInfoPath(planted), host::DoorInfo{1, "MALLORY", "paging"}) &&
               symlink("/etc/passwd", link.c_str()) == 0;
    }));
    const std::string ours = host::doorSocketPath(temp.path(), getppid());
    leaveSocket(ours);
    // Closed again before listing, since an open directory is refused as a whole and the check of
    // each socket's owner would not be reached.
    chmod(temp.path().c_str(), 0700);

    std::vector<host::RunningDoor> doors = runningIn({temp.path()});
    ASSERT_EQ(doors.size(), 1u) << "the stranger's socket is no door of ours";
    EXPECT_EQ(doors[0].socketPath, ours);

    // Opened again to have prepareDoorDirectory find a directory that it must narrow and clear
    // out.
    chmod(temp.path().c_str(), 0755);
    std::string notes;
    std::string error;
    ASSERT_TRUE(host::prepareDoorDirectory(temp.path(), notes, error)) << error;
    EXPECT_EQ(modeOf(temp.path()), 0700u);
    for (const std::string& path : {planted, host::doorInfoPath(planted), link}) {
        struct stat info{};
        // lstat asks about the name itself. A call that follows links would find /etc/passwd and
        // say nothing about the link.
        EXPECT_NE(lstat(path.c_str(), &info), 0) << path << " is still there";
    }
    EXPECT_TRUE(std::filesystem::exists(ours)) << "what is ours stays";
    EXPECT_TRUE(notes.starts_with("removed what other users had put in " + temp.path() + ": ")) << notes;
    for (const std::string& name : {std::to_string(getpid()) + ".sock", std::to_string(getpid()) + ".info",
                                    std::string("link")}) {
        EXPECT_NE(notes.find(name), std::string::npos) << notes;
    }
    // The three names share a single line, so the note can be printed as one message.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << "one line";
}

// The door's own user, so that /tmp/quendrix-USER is nobody else's business, and the stranger
// who makes it first.
TEST(DoorRegistryWithAStranger, ASquattedDirectoryGivesWayToOneOfTheUsersOwn)
{
    const test_support::OtherUser door;
    const test_support::OtherUser stranger;
    if (!door.ready() || !stranger.ready()) GTEST_SKIP() << door.whyNot() << stranger.whyNot();
    // The name that doorDirectory(nullptr) gives for the door's user, taken by the stranger before
    // the door gets there.
    const std::string squatted = "/tmp/quendrix-" + door.name();
    struct Case {
        const char* name;
        bool symlinked;  // the stranger's symlink to a directory of his, else his directory
        bool home;       // a home of the door's user; else $HOME unset, and the database's is /nonexistent
        const char* refusal;
    };
    const Case cases[] = {
        {"a directory, a home", false, true, " belongs to another user (uid "},
        {"a symlink, no home", true, false, " is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // The directory was made by the user running the test; the door's user has to own it to
        // create anything inside.
        ASSERT_EQ(chown(home.path().c_str(), door.uid(), door.gid()), 0);
        ASSERT_TRUE(stranger.run([&] {
            return c.symlinked ? symlink("/tmp", squatted.c_str()) == 0 : mkdir(squatted.c_str(), 0777) == 0;
        }));
        const Variables variables = c.home ? Variables{{"HOME", home.path()}} : Variables{};
        // The lambda runs as the door's user and hands its results back as text: the directory,
        // whether a second call agrees, whether the client would look there, and the notes, one to
        // a line.
        const std::string said = door.output([&] {
            const host::Environment environment = environmentOf(variables);
            const std::string state = host::stateDoorDirectory(environment);
            std::string directory;
            std::string again;
            std::string notes;
            std::string ignored;
            std::string error;
            if (!host::openDoorDirectory(host::doorDirectory(nullptr), state, directory, notes, error)) {
                // This text then stands where the directory should, so the checks below fail and
                // show the error.
                return "failed: " + error;
            }
            // Stands for a second door of the same user, which must settle on the directory that
            // the first one made and not on yet another.
            host::openDoorDirectory(host::doorDirectory(nullptr), state, again, ignored, error);
            const std::vector<std::string> looked = host::doorDirectories(environment);
            const bool found = std::find(looked.begin(), looked.end(), directory) != looked.end();
            return directory + "\n" + (again == directory ? "same" : "another: " + again) + "\n" +
                   (found ? "looked in" : "not looked in") + "\n" + notes;
        });
        std::istringstream lines(said);
        std::string directory;
        std::string again;
        std::string looked;
        std::string note;
        std::getline(lines, directory);
        std::getline(lines, again);
        std::getline(lines, looked);
        std::getline(lines, note);
        if (c.home) {
            EXPECT_EQ(directory, home.path() + "/.local/state/quendrix") << said;
        } else {
            // Without a usable home the fallback stays in /tmp, under the squatted name followed
            // by a dot and something more.
            EXPECT_TRUE(directory.starts_with(squatted + ".")) << said;
        }
        struct stat info{};
        // lstat again, so that a link to a suitable directory does not pass for one.
        ASSERT_EQ(lstat(directory.c_str(), &info), 0) << said;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, door.uid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(again, "same") << "a door after it takes the same";
        EXPECT_EQ(looked, "looked in") << "the client finds it";
        EXPECT_TRUE(note.starts_with(squatted + c.refusal)) << note;
        EXPECT_TRUE(note.ends_with("; the console's socket is in " + directory + " instead")) << note;
        if (!c.home) {
            // The note also has to name the state directory that was tried first and could not be
            // used.
            EXPECT_NE(note.find("/nonexistent/.local/state/quendrix"), std::string::npos) << note;
        }
        struct stat squat{};
        ASSERT_EQ(lstat(squatted.c_str(), &squat), 0) << "the stranger's is left alone";
        EXPECT_EQ(squat.st_uid, stranger.uid());
        // The next case needs the name free. remove_all does not follow a symlink, so in the
        // second case just the link goes and /tmp itself is untouched.
        std::filesystem::remove_all(squatted);
        // With a home, the directory lies inside the temporary one; without, it is on its own in
        // /tmp and has to be removed here.
        if (!c.home) std::filesystem::remove_all(directory);
    }
}

}  // namespace
