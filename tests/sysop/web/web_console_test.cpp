#include "sysop/web/web_console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "common/attach_protocol.h"
#include "common/door_registry.h"
#include "tests/support/attach_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

using attach_test::leaveBoundSocket;

class WebConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doors = temp.file("quendrix");
        ASSERT_EQ(mkdir(doors.c_str(), 0700), 0);
        socket = host::doorSocketPath(doors, getpid());
        // A door's files as a running door leaves them: this test's own process is the door.
        ASSERT_TRUE(leaveBoundSocket(socket));
    }
    // Runs the console's loop until the browser has more than COUNT messages.
    bool runUntil(size_t count)
    {
        for (int i = 0; i < 1000 && got.size() <= count; ++i) {
            io.restart();
            io.run_for(std::chrono::milliseconds(10));
        }
        return got.size() > count;
    }
    json last() const { return json::parse(got.back()); }

    test_support::TempDir temp;
    std::string doors;
    std::string socket;
    boost::asio::io_context io;
    std::ostringstream err;
    std::vector<std::string> got;
};

TEST_F(WebConsoleTest, ABrowserGetsTheDoorsAndThePagesAtOnceAndAtEachChange)
{
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{3, "Jo", "waiting for a reason"}));
    host::WebConsole console(io, {doors}, err);
    const int id = console.addClient([&](const host::WebMessage& m) { got.push_back(m.data); }, [] {});
    ASSERT_GT(id, 0);
    ASSERT_EQ(got.size(), 2u);
    const json doorsMessage = json::parse(got[0]);
    ASSERT_EQ(doorsMessage["doors"].size(), 1u);
    EXPECT_EQ(doorsMessage["doors"][0]["caller"], "Jo");
    EXPECT_EQ(json::parse(got[1])["pages"].size(), 0u);

    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{3, "Jo", "paging", "a <reason>"}));
    ASSERT_TRUE(runUntil(3)) << "the doors, then the pages";
    EXPECT_EQ(json::parse(got[2])["doors"][0]["reason"], "a <reason>");
    EXPECT_EQ(json::parse(got[3])["pages"][0]["reason"], "a <reason>");

    console.request(id, R"({"type":"view","pid":1})");
    EXPECT_EQ(last()["type"], "error") << "no door of this user runs as 1";
    console.request(id, R"({"type":"key","key":"a"})");
    EXPECT_EQ(last()["message"], "no door is on the screen");
    console.request(id, "not json");
    EXPECT_EQ(last()["type"], "error");
}

TEST_F(WebConsoleTest, ADoorThatSaysNotSinceWhenIsTimedFromWhenItWasSeen)
{
    std::ofstream(host::doorInfoPath(socket)) << "node 2\ncaller Old Build\nstate in chat\n";
    chmod(host::doorInfoPath(socket).c_str(), 0600);
    const int64_t before = time(nullptr);
    host::WebConsole console(io, {doors}, err);
    console.addClient([&](const host::WebMessage& m) { got.push_back(m.data); }, [] {});
    const int64_t since = json::parse(got[0])["doors"][0]["since"];
    EXPECT_GE(since, before);
    EXPECT_LE(since, static_cast<int64_t>(time(nullptr)));
}

TEST_F(WebConsoleTest, BrowsersAreBounded)
{
    host::WebConsole console(io, {doors}, err);
    for (size_t i = 0; i < host::WebConsole::MAX_CLIENTS; ++i) {
        EXPECT_GT(console.addClient([](const host::WebMessage&) {}, [] {}), 0);
    }
    EXPECT_EQ(console.addClient([](const host::WebMessage&) {}, [] {}), -1);
}

// A change of one door's files reads that door's files again, not every door's: another door's
// file changed without an event in the directory (through a link elsewhere) stays as it was
// seen, until that door's own event or end.
TEST_F(WebConsoleTest, AChangeReadsOnlyItsOwnDoorsFiles)
{
    const pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(other, 0);
    const std::string otherSocket = host::doorSocketPath(doors, other);
    ASSERT_TRUE(leaveBoundSocket(otherSocket));
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{1, "Jo", "waiting for a reason"}));
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(otherSocket), host::DoorInfo{2, "Al", "waiting for a reason"}));
    const std::string elsewhere = temp.file("other.info");
    ASSERT_EQ(link(host::doorInfoPath(otherSocket).c_str(), elsewhere.c_str()), 0);
    host::WebConsole console(io, {doors}, err);
    console.addClient([&](const host::WebMessage& m) { got.push_back(m.data); }, [] {});
    ASSERT_EQ(json::parse(got[0])["doors"].size(), 2u);

    std::ofstream(elsewhere, std::ios::trunc) << "node 2\ncaller Al\nstate in chat\nsince 1\n";
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{1, "Jo", "paging", "help"}));
    ASSERT_TRUE(runUntil(2));
    const json listed = json::parse(got[2])["doors"];
    ASSERT_EQ(listed.size(), 2u);
    const size_t self = listed[0]["pid"] == getpid() ? 0 : 1;
    EXPECT_EQ(listed[self]["state"], "paging");
    EXPECT_EQ(listed[1 - self]["state"], "waiting for a reason") << "the other door's files were read again";

    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    const size_t before = got.size();
    ASSERT_TRUE(runUntil(before)) << "the other door's end";
    EXPECT_EQ(json::parse(got[before])["doors"].size(), 1u);
}

// Without a browser the console writes no list, but it still sees the pages: one that comes
// later gets the doors as they stand and the page answered meanwhile.
TEST_F(WebConsoleTest, ABrowserThatComesLaterGetsWhatHappenedMeanwhile)
{
    host::WebConsole console(io, {doors}, err);
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{3, "Jo", "paging", "help"}));
    for (int i = 0; i < 20; ++i) io.run_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), host::DoorInfo{3, "Jo", "in chat"}));
    for (int i = 0; i < 20; ++i) io.run_for(std::chrono::milliseconds(10));
    console.addClient([&](const host::WebMessage& m) { got.push_back(m.data); }, [] {});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(json::parse(got[0])["doors"][0]["state"], "in chat");
    const json pages = json::parse(got[1])["pages"];
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]["reason"], "help");
    EXPECT_EQ(pages[0]["outcome"], "answered");
}

// A missing door directory in /tmp would have the console follow /tmp itself, and wake for
// every file made anywhere there: it is made, private, as a door makes it.
TEST_F(WebConsoleTest, AMissingDoorDirectoryInTmpIsMadePrivate)
{
    const std::string missing = "/tmp/quendrix-webtest-" + std::to_string(getpid());
    rmdir(missing.c_str());
    {
        host::WebConsole console(io, {missing}, err);
        struct stat status{};
        ASSERT_EQ(lstat(missing.c_str(), &status), 0) << err.str();
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    rmdir(missing.c_str());
}

// The door's end of the console's connections, where the fixture left a bare socket.
int listenAt(const std::string& path)
{
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
}

// The notification's Busy: only the page's own code sends "Back in 5 minutes", once; on the
// browsers' link when one views the door, else on a link of its own that hangs up once sent.
TEST_F(WebConsoleTest, ABusyCodeSendsTheReplyOnceOnTheViewersLinkOrOneOfItsOwn)
{
    const int door = listenAt(socket);
    host::DoorInfo info{3, "Jo", "paging", "help"};
    info.busyCode = std::string(32, 'a');
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), info));
    host::WebConsole console(io, {doors}, err);
    const int id = console.addClient([&](const host::WebMessage& m) { got.push_back(m.data); }, [] {}, "anna");
    // The next connection the console made, running its loop meanwhile; -1 when none came.
    auto accepted = [&] {
        for (int i = 0; i < 200; ++i) {
            const int fd = accept4(door, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) return fd;
            io.restart();
            io.run_for(std::chrono::milliseconds(5));
        }
        return -1;
    };
    // What came on FD until BYTES came, or until the console hung up when HANGUP.
    auto received = [&](int fd, const std::string& bytes, bool hangUp) {
        std::string text;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        for (int i = 0; i < 400 && (hangUp || text.find(bytes) == std::string::npos); ++i) {
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
            io.restart();
            io.run_for(std::chrono::milliseconds(5));
        }
        return text;
    };
    std::string reply;
    host::appendMessage(reply, host::AttachMessageType::Reply, host::encodeReply(host::READY_REPLIES[0], false));

    const pid_t pid = getpid();
    EXPECT_EQ(console.busy(pid, std::string(32, 'b'), "192.0.2.1"), host::BusyOutcome::Refused);
    EXPECT_EQ(console.busy(pid, "", "192.0.2.1"), host::BusyOutcome::Refused);
    EXPECT_EQ(console.busy(pid + 1, info.busyCode, "192.0.2.1"), host::BusyOutcome::Refused) << "another door's";
    EXPECT_NE(err.str().find("a Busy for door " + std::to_string(pid) + " from 192.0.2.1 with a wrong or used code"),
              std::string::npos) << err.str();
    EXPECT_EQ(err.str().find(info.busyCode), std::string::npos);
    EXPECT_EQ(accept4(door, nullptr, nullptr, SOCK_CLOEXEC), -1) << "a refused Busy reaches no door";

    EXPECT_EQ(console.busy(pid, info.busyCode, "192.0.2.1"), host::BusyOutcome::Sent);
    const int own = accepted();
    ASSERT_GE(own, 0);
    EXPECT_EQ(received(own, reply, true), reply) << "the reply alone";
    char more = 0;
    EXPECT_EQ(read(own, &more, 1), 0) << "the link hangs up once it has sent it";
    close(own);
    EXPECT_EQ(json::parse(got.back())["doors"][0]["reply"], json({{"by", "notification"}, {"text", "Back in 5 minutes"}}));
    EXPECT_EQ(console.busy(pid, info.busyCode, "192.0.2.1"), host::BusyOutcome::Refused) << "once";

    // The next page's code, while a browser views the door: its link carries the reply.
    info.busyCode = std::string(32, 'c');
    ASSERT_TRUE(host::writeDoorInfo(host::doorInfoPath(socket), info));
    console.request(id, R"({"type":"view","pid":)" + std::to_string(pid) + "}");
    const int viewed = accepted();
    ASSERT_GE(viewed, 0);
    for (int i = 0; i < 100; ++i) {  // the console has read the new code
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(console.busy(pid, info.busyCode, "192.0.2.1"), host::BusyOutcome::Sent);
    EXPECT_NE(received(viewed, reply, false).find(reply), std::string::npos);
    EXPECT_EQ(accept4(door, nullptr, nullptr, SOCK_CLOEXEC), -1) << "no link of its own, which would take the door";
    close(viewed);
    close(door);
}

}  // namespace
