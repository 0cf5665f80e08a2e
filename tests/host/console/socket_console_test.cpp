// The socket console against plain clients: the screen it sends, the keys it takes, leaving
// and coming back, who may connect, the bell, and what it leaves behind (nothing).
#include "host/console/socket_console.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/attach_test_support.h"
#include "host/console/call_notices.h"
#include "host/console/page_alert.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

using attach_test::RawClient;
using attach_test::TempDir;
using host::AttachMessage;
using host::AttachMessageType;

// Each test gets a real console on a socket in its own temporary directory, plus a bare video
// state and keyboard standing in for the machine. No thread runs the console: it moves when a test
// calls service(), directly or through nextMessage(), nextFrame() or keysAfterService(). A test
// that only pumps its client therefore sees just what the console has already sent.
class SocketConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name matters: the tests look for the published state beside the socket, under the
        // same stem, as 4242.info.
        path = temp.file("4242.sock");
        std::string error;
        console = host::SocketConsole::open(path, error);
        ASSERT_NE(console, nullptr) << error;
        // One recognisable cell, so that a first frame can be checked for content as well as for
        // size.
        video.setCell(0, 0, 'Q', 0x1E);
    }

    // One pass of the machine's service: what the PC does every millisecond.
    void service()
    {
        // The screen goes out before keys are read, so a key handled in this pass can show its
        // effect on the screen in the next one at the earliest.
        console->present(video, keyboard.scrollLock());
        console->readKeys(keyboard);
    }

    // Services the console until the client has a message, within a second.
    bool nextMessage(RawClient& client, AttachMessage& message)
    {
        // 100 rounds with up to 10 ms of waiting in each make the second. Console and client take
        // turns on one thread, so neither may block for the other.
        for (int i = 0; i < 100; ++i) {
            service();
            client.pump(10);
            if (client.next(message)) return true;
        }
        return false;
    }

    // Skips messages that are not frames, such as bells or notices, and frames that do not decode.
    // When nothing comes in time it returns an empty frame, so callers notice a timeout by the
    // cell count being 0 rather than 2000.
    host::Frame nextFrame(RawClient& client)
    {
        AttachMessage message;
        while (nextMessage(client, message)) {
            host::Frame frame;
            if (message.type == AttachMessageType::Frame && host::decodeFrame(message.payload, frame)) return frame;
        }
        return {};
    }

    // The keyboard is emptied after the last pass, not between passes. One call can thus return no
    // more than the keyboard holds at once, which the test of key order relies on.
    std::vector<uint16_t> keysAfterService(int passes = 20)
    {
        for (int i = 0; i < passes; ++i) {
            service();
            usleep(1000);
        }
        std::vector<uint16_t> keys;
        while (!keyboard.empty()) keys.push_back(keyboard.pop());
        return keys;
    }

    // Declared first and so destroyed last: the console goes while the directory with its socket
    // still exists.
    TempDir temp;
    std::string path;
    std::unique_ptr<host::SocketConsole> console;
    pc::VideoState video;
    pc::Keyboard keyboard;
};

TEST_F(SocketConsoleTest, SocketIsTheUsersAloneAndPublishesTheDoorAsStarting)
{
    struct stat info{};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask 07777 takes in the set-id and sticky bits too, so a stray one of those fails the
    // test as well as group or other access.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    host::DoorInfo published;
    ASSERT_TRUE(host::readDoorInfo(temp.file("4242.info"), published));
    EXPECT_EQ(published.state, "starting");
}

TEST_F(SocketConsoleTest, AClientGetsTheWholeScreenThenOnlyWhatChanged)
{
    RawClient client(path);
    ASSERT_TRUE(client.connected());
    host::Frame first = nextFrame(client);
    ASSERT_EQ(first.cells.size(), 80u * 25u);
    EXPECT_EQ(first.cells[0].look.glyph, U'Q');
    // The attribute 0x1E splits into its low half, 0xE = 14, for the foreground and its high half,
    // 1, for the background.
    EXPECT_EQ(first.cells[0].look.foreground, 14);
    EXPECT_EQ(first.cells[0].look.background, 1);
    EXPECT_TRUE(first.statusChanged);
    EXPECT_EQ(first.status, host::statusText(false));

    // One changed cell must give a frame of exactly one cell. Its byte 0xB0 is a CP437 code and
    // has to arrive as the Unicode light shade, U+2591.
    video.setCell(5, 2, 0xB0, 0x07);
    host::Frame second = nextFrame(client);
    ASSERT_EQ(second.cells.size(), 1u);
    EXPECT_EQ(second.cells[0].column, 5);
    EXPECT_EQ(second.cells[0].row, 2);
    EXPECT_EQ(second.cells[0].look.glyph, U'\u2591');
    EXPECT_FALSE(second.statusChanged);
}

TEST_F(SocketConsoleTest, KeysReachTheKeyboardOnlyFromAnAttachedClientAndInOrder)
{
    // With no client attached, twenty passes must leave the keyboard empty.
    EXPECT_TRUE(keysAfterService().empty());
    RawClient client(path);
    std::vector<uint16_t> sent;
    const size_t beyondRoom = pc::Keyboard::CAPACITY + pc::Keyboard::HELD + 5;  // more than the keyboard holds
    // Consecutive codes are all different, so a lost, doubled or swapped key shows up in the
    // comparison.
    for (size_t i = 0; i < beyondRoom; ++i) sent.push_back(static_cast<uint16_t>(0x1E61 + i));
    sent.push_back(0x4400);  // F10
    for (uint16_t code : sent) client.send(AttachMessageType::Key, host::encodeKey(code));
    client.send(AttachMessageType::ScrollLock);
    std::vector<uint16_t> got;
    // With F10, six more keys are sent than the keyboard holds, so at least two rounds are needed.
    // Keys that find no room must wait for a later round instead of being dropped.
    for (int round = 0; round < 10 && got.size() < sent.size(); ++round) {
        std::vector<uint16_t> keys = keysAfterService();
        EXPECT_LE(keys.size(), pc::Keyboard::CAPACITY + pc::Keyboard::HELD);
        got.insert(got.end(), keys.begin(), keys.end());
    }
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(keyboard.scrollLock()) << "the switch comes after the keys sent before it";
}

TEST_F(SocketConsoleTest, LeavingAndComingBackRedrawsEverything)
{
    {
        RawClient client(path);
        EXPECT_EQ(nextFrame(client).cells.size(), 2000u);
    }
    // The client closed at the end of its block; these passes give the console the chance to
    // notice and detach.
    for (int i = 0; i < 5; ++i) service();
    EXPECT_FALSE(console->attached());
    video.setCell(1, 1, 'x', 0x07);  // changes while nobody looks
    RawClient again(path);
    host::Frame frame = nextFrame(again);
    EXPECT_EQ(frame.cells.size(), 2000u);
    EXPECT_TRUE(frame.statusChanged);
    EXPECT_TRUE(console->attached());
}

TEST_F(SocketConsoleTest, ARedrawRequestSendsEverythingAgain)
{
    RawClient client(path);
    ASSERT_EQ(nextFrame(client).cells.size(), 2000u);
    // Nothing on the screen has changed since the first frame, so another 2000 cells can come only
    // from this request.
    client.send(AttachMessageType::Redraw);
    EXPECT_EQ(nextFrame(client).cells.size(), 2000u);
}

TEST_F(SocketConsoleTest, ANewClientTakesOverAndTheOldOneHearsWhy)
{
    RawClient first(path);
    ASSERT_EQ(nextFrame(first).cells.size(), 2000u);
    RawClient second(path);
    EXPECT_EQ(nextFrame(second).cells.size(), 2000u);
    AttachMessage message;
    // The first client is pumped without servicing the console: the notice must already have been
    // sent when the second client was taken in.
    first.pump(100);
    ASSERT_TRUE(first.next(message));
    EXPECT_EQ(message.type, AttachMessageType::Notice);
    EXPECT_NE(message.payload.find("another client"), std::string::npos);
    EXPECT_TRUE(first.hungUpOn());
}

// The machine sleeps on the console's handle and looks at the console only when it woke: the
// handle must wake for a newcomer while a client is attached, and for the client's keys.
TEST_F(SocketConsoleTest, ItsHandleWakesForANewcomerAndForTheClientsKeys)
{
    auto woke = [this](int waitMs) {
        // The handle is asked for again at every check, not kept from an earlier one. A wait of 0
        // asks whether it is ready now.
        const pc::WaitHandle handle = console->waitHandle();
        pollfd ready{handle.fd, POLLIN, 0};
        return poll(&ready, 1, waitMs) > 0;
    };
    EXPECT_FALSE(woke(0));
    RawClient first(path);
    EXPECT_TRUE(woke(1000));
    ASSERT_EQ(nextFrame(first).cells.size(), 2000u);
    EXPECT_FALSE(woke(0)) << "nothing new: the machine sleeps";
    first.send(AttachMessageType::Key, host::encodeKey(0x1E61));
    EXPECT_TRUE(woke(1000));
    // A single pass has to take in the key; the check that follows shows that reading it also
    // quiets the handle.
    EXPECT_EQ(keysAfterService(1), std::vector<uint16_t>{0x1E61});
    EXPECT_FALSE(woke(0));
    RawClient second(path);
    EXPECT_TRUE(woke(1000)) << "a newcomer wakes the machine while the first client is attached";
    EXPECT_EQ(nextFrame(second).cells.size(), 2000u);
}

// A client that reads slowly holds the rest of a frame: the console's one handle (the one a
// terminal view's shares a sleep with) wakes when the client takes more, and only then.
TEST_F(SocketConsoleTest, ItsHandleWakesWhenASlowClientTakesMore)
{
    auto woke = [this](int waitMs) {
        // Polled for input even though the console is waiting for room to write: the machine
        // watches one handle in one way, so room at the client must show up as readable here.
        pollfd ready{console->waitHandle().fd, POLLIN, 0};
        return poll(&ready, 1, waitMs) > 0;
    };
    RawClient client(path);
    ASSERT_EQ(nextFrame(client).cells.size(), 2000u);
    // The client does not read during these 400 passes, so what is sent piles up until no more
    // fits. Both the letter and the attribute differ from one pass to the next, even where the
    // letter wraps from z to a, so every cell changes each time.
    for (int i = 0; i < 400; ++i) {
        for (int row = 0; row < pc::VideoState::ROWS; ++row) {
            for (int column = 0; column < pc::VideoState::COLUMNS; ++column) {
                video.setCell(column, row, static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i % 128));
            }
        }
        service();
    }
    EXPECT_FALSE(woke(0)) << "the client takes nothing: the machine sleeps";
    // Reads on the client's side without servicing the console, for up to about two seconds, until
    // the room made wakes the handle.
    for (int i = 0; i < 200 && !woke(0); ++i) client.pump(10);
    EXPECT_TRUE(woke(1000)) << "room again: the machine wakes to send the rest";
    // Service and reading alternate until the handle falls quiet, which means the held rest has
    // gone out. The limit keeps a handle that stays ready from looping forever.
    for (int i = 0; i < 20 && woke(0); ++i) {
        service();
        client.pump(10);
    }
    EXPECT_FALSE(woke(0)) << "all sent: no wake-up";
    EXPECT_TRUE(console->attached());
}

TEST_F(SocketConsoleTest, ToneRingsTheClientsBellOncePerStart)
{
    RawClient client(path);
    nextFrame(client);
    // 1000 starts a tone and rings; 900 only changes its pitch and does not; 0 stops it; 500
    // starts another and rings. With the explicit ringBell() that makes 3.
    for (uint16_t hz : {uint16_t{1000}, uint16_t{900}, uint16_t{0}, uint16_t{500}}) console->tone(hz);
    console->ringBell();
    int bells = 0;
    AttachMessage message;
    for (int i = 0; i < 20; ++i) {
        // The console is not serviced here, so the bells must have gone out from tone() and
        // ringBell() themselves.
        client.pump(10);
        while (client.next(message)) bells += message.type == AttachMessageType::Bell;
    }
    EXPECT_EQ(bells, 3);
}

TEST_F(SocketConsoleTest, AClientSpeakingNonsenseIsDropped)
{
    RawClient client(path);
    nextFrame(client);
    // Plain text does not form a message of the attach protocol; the console must hang up rather
    // than wait for more.
    client.sendRaw("GET / HTTP/1.0\r\n\r\n");
    for (int i = 0; i < 20; ++i) service();
    EXPECT_FALSE(console->attached());
    EXPECT_TRUE(client.hungUpOn());
}

TEST_F(SocketConsoleTest, RestoreRemovesTheSocketAndWhatWasPublished)
{
    RawClient client(path);
    nextFrame(client);
    console->restore();
    // A second call must do no harm. The object also stays usable enough to be asked for its
    // handle, which is then -1.
    console->restore();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(temp.file("4242.info")));
    EXPECT_TRUE(client.hungUpOn());
    EXPECT_EQ(console->waitHandle().fd, -1);
}

TEST_F(SocketConsoleTest, ReplacesASocketLeftByAnEndedDoorButNotALiveOne)
{
    std::string error;
    // The fixture's own console still listens on this path, so it plays the live door. It is
    // closed before the stale case is tried.
    EXPECT_EQ(host::SocketConsole::open(path, error), nullptr);
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    console.reset();
    const std::string stale = temp.file("stale.sock");
    ASSERT_TRUE(attach_test::leaveBoundSocket(stale));
    EXPECT_NE(host::SocketConsole::open(stale, error), nullptr) << error;

    std::ofstream(temp.file("plain")) << "x";
    EXPECT_EQ(host::SocketConsole::open(temp.file("plain"), error), nullptr);
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(temp.file("plain"))) << "never removes what is not a socket";
}

// QUENDRIX_CONSOLE=socket:PATH in a directory open to others, where another user planted a
// listening socket first: the door refuses it by its owner, says whose it is, and never
// connects to it.
TEST(SocketConsolePath, ASocketPlantedByAnotherUserIsRefusedUntouched)
{
    const test_support::OtherUser stranger;
    if (!stranger.ready()) GTEST_SKIP() << stranger.whyNot();
    attach_test::TempDir temp;
    // Anyone may create files in such a directory, but the sticky bit lets only a file's owner,
    // the directory's owner or root remove them.
    chmod(temp.path().c_str(), 01777);  // a shared directory, as /tmp is
    const std::string path = temp.file("door.sock");
    attach_test::StrangersSocket planted(stranger, path, true);
    ASSERT_TRUE(planted.listening());
    std::string error;
    EXPECT_EQ(host::SocketConsole::open(path, error), nullptr);
    // The text names root as the door's user, so this comparison holds only when the test itself
    // runs as uid 0.
    EXPECT_EQ(error, path + " is a socket of " + stranger.name() + " (uid " + std::to_string(stranger.uid()) +
                         "), not of the door's user root (uid 0): the door neither connects to it nor replaces it");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(planted.connectedTo());
}

TEST(PeerCheck, TheDoorsUserAndRootMayAttach)
{
    // The peer's uid comes first, the door's second. Root may attach to a user's door, but a plain
    // user may not attach to root's, as the last case shows.
    EXPECT_TRUE(host::peerAllowed(1000, 1000));
    EXPECT_TRUE(host::peerAllowed(0, 1000));
    EXPECT_FALSE(host::peerAllowed(1001, 1000));
    EXPECT_FALSE(host::peerAllowed(1000, 0));
}

// Runs body in a child that has become user 65534; its exit status is the test's verdict.
template <class Body>
int asAnotherUser(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the uid is no longer root's, the process may not change its
        // gid.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        // _exit skips destructors and exit handlers, so the child does not tear down its copy of
        // the fixture or of the test framework.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 90 means the change of user failed and 99 that the child did not exit normally; the bodies
    // must keep clear of both.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(SocketConsoleTest, AnotherUsersConnectionIsRefusedWithAReasonAndTheDoorGoesOn)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const std::string socketPath = path;
    // With the modes as made, the other user cannot even reach the socket.
    EXPECT_EQ(asAnotherUser([&] { return attach_test::connectTo(socketPath) < 0 ? 0 : 1; }), 0);

    // Opened up by hand, the uid check alone must turn the peer away.
    chmod(temp.path().c_str(), 0755);
    chmod(path.c_str(), 0666);
    // Forked here instead of through asAnotherUser(), which waits for its child: the parent has to
    // service the console while the child is connecting.
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        RawClient intruder(socketPath);
        if (!intruder.connected()) _exit(91);
        AttachMessage message;
        for (int i = 0; i < 200 && !intruder.next(message); ++i) intruder.pump(10);
        // Each step has its own exit status, so a failure tells how far the child got: 91 no
        // connection, 92 no notice of refusal, 93 not hung up on.
        if (message.type != AttachMessageType::Notice || message.payload.find("refused") == std::string::npos) _exit(92);
        _exit(intruder.hungUpOn() ? 0 : 93);
    }
    // If the child is still running when the loop gives up, the status stays -1, which WIFEXITED
    // does not take for a normal exit, so the test fails.
    int status = -1;
    // Three seconds in all, longer than the child's own limit of about two, so the child can
    // report its own failure first.
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        service();
        usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(console->attached());
    RawClient owner(path);
    EXPECT_EQ(nextFrame(owner).cells.size(), 2000u) << "the door still serves its own user";
}

TEST_F(SocketConsoleTest, NoticesPublishTheCallAndRingOnceWhenThePageStarts)
{
    RawClient client(path);
    nextFrame(client);
    host::CallNotices notices(console.get(), nullptr);
    notices.callChanged({1, "ANNA", pc::CallState::WaitingForReason, "", ""});
    notices.callChanged({1, "ANNA", pc::CallState::Paging, "help", ""});
    // The same state told again is not a new page, so it must not ring a second time; waiting for
    // a reason and entering the chat are silent too.
    notices.callChanged({1, "ANNA", pc::CallState::Paging, "help", ""});
    host::DoorInfo published;
    ASSERT_TRUE(host::readDoorInfo(temp.file("4242.info"), published));
    EXPECT_EQ(published.state, "paging");
    EXPECT_EQ(published.caller, "ANNA");
    notices.callChanged({1, "ANNA", pc::CallState::InChat, "help", ""});
    ASSERT_TRUE(host::readDoorInfo(temp.file("4242.info"), published));
    EXPECT_EQ(published.state, "in chat");
    int bells = 0;
    AttachMessage message;
    for (int i = 0; i < 20; ++i) {
        client.pump(10);
        while (client.next(message)) bells += message.type == AttachMessageType::Bell;
    }
    EXPECT_EQ(bells, 1);
}

// A console's reply reaches the page only while it pages: one sent before the page starts, or
// after it, is no answer to it. The latest of several stands; each is taken once.
TEST_F(SocketConsoleTest, RepliesReachThePageOnlyWhileItPages)
{
    RawClient client(path);
    nextFrame(client);
    host::CallNotices notices(console.get(), nullptr);
    auto replyAfterService = [&](std::string_view payload) {
        client.send(AttachMessageType::Reply, payload);
        // Called for its passes, which carry the reply to the console; the keys it returns are of
        // no interest.
        keysAfterService();
    };
    pc::SysopReply reply;
    notices.callChanged({1, "ANNA", pc::CallState::WaitingForReason, "", ""});
    replyAfterService(host::encodeReply("too early", false));
    EXPECT_FALSE(notices.takeReply(reply));
    notices.callChanged({1, "ANNA", pc::CallState::Paging, "help", ""});
    EXPECT_FALSE(notices.takeReply(reply)) << "the early one was forgotten when the page started";
    replyAfterService(host::encodeReply("On my way", false));
    // Replaces the reply just before it, which nobody has taken. The ö becomes the CP437 byte
    // 0x94; the heart has a glyph only at a control code and the emoji none, so both become '?'.
    replyAfterService(host::encodeReply("J\xC3\xB6rg h\xE2\x99\xA5re \xF0\x9F\x98\x80", false));
    ASSERT_TRUE(notices.takeReply(reply));
    EXPECT_EQ(reply.text, "J\x94rg h?re ?") << "CP437, '?' for what it lacks and for the glyphs of its controls";
    EXPECT_FALSE(reply.decline);
    EXPECT_FALSE(notices.takeReply(reply));
    replyAfterService(host::encodeReply(host::DECLINE_REPLY, true));
    ASSERT_TRUE(notices.takeReply(reply));
    EXPECT_TRUE(reply.decline);
    EXPECT_EQ(reply.text, "Not now: leave a message");
    replyAfterService("x");  // a reply of no kind is dropped; the client stays
    EXPECT_FALSE(notices.takeReply(reply));
    EXPECT_TRUE(console->attached());
    notices.callChanged({1, "ANNA", pc::CallState::InChat, "help", ""});
    replyAfterService(host::encodeReply("late", false));
    EXPECT_FALSE(notices.takeReply(reply));
}

// The web console answers the alert's link, and sends its Busy, only with the codes its page
// published.
TEST_F(SocketConsoleTest, EachPagePublishesItsOwnCodesUntilItEnds)
{
    host::CallNotices notices(console.get(), nullptr);
    std::vector<std::string> codes;
    host::DoorInfo published;
    // Both pages have the same call number, caller and reason, so codes that differ between them
    // cannot be derived from those alone.
    for (int page = 0; page < 2; ++page) {
        notices.callChanged({1, "ANNA", pc::CallState::Paging, "help", ""});
        ASSERT_TRUE(host::readDoorInfo(temp.file("4242.info"), published));
        EXPECT_EQ(published.answerCode.size(), 32u);
        EXPECT_EQ(published.busyCode.size(), 32u);
        EXPECT_NE(published.answerCode, published.busyCode);
        // The pair is kept joined, so the later comparisons cover both codes at once.
        codes.push_back(published.answerCode + published.busyCode);
        notices.callChanged({1, "ANNA", pc::CallState::Paging, "help", ""});
        ASSERT_TRUE(host::readDoorInfo(temp.file("4242.info"), published));
        EXPECT_EQ(published.answerCode + published.busyCode, codes.back()) << "the same codes for the whole page";
        notices.callChanged({1, "ANNA", pc::CallState::InChat, "help", ""});
        ASSERT_TRUE(host::readDoorInfo(temp.file("4242.info"), published));
        EXPECT_EQ(published.answerCode + published.busyCode, "") << "gone with their page";
    }
    EXPECT_NE(codes[0], codes[1]);
}

}  // namespace
