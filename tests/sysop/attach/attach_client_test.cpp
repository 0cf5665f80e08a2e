// `quendrix attach` against a socket console: the client runs in a child on a pty as the
// sysop's terminal, the test plays the door. What the sysop sees, what his keys become, the
// ways the session ends and the terminal left behind; the listing and the choice of door.
#include "sysop/attach/attach_client.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>

#include "tests/support/attach_test_support.h"
#include "common/door_registry.h"
#include "common/signals.h"
#include "host/console/socket_console.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

using attach_test::StrangersSocket;
using attach_test::TempDir;

constexpr std::string_view SCREEN_MARK = "QUENDRIX-SCREEN";

class AttachClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TERM", "xterm-256color", 1);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 26;
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, &size), 0);
        terminalPath = name;
        fcntl(master, F_SETFL, O_NONBLOCK);
        ASSERT_EQ(tcgetattr(slave, &found), 0);
        socketPath = host::doorSocketPath(temp.path(), getpid());
        std::string error;
        console = host::SocketConsole::open(socketPath, error);
        ASSERT_NE(console, nullptr) << error;
        for (size_t i = 0; i < SCREEN_MARK.size(); ++i) video.setCell(static_cast<int>(i), 0, SCREEN_MARK[i], 0x1F);
    }

    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (errorPipe >= 0) close(errorPipe);
        close(master);
        close(slave);
    }

    // Starts `quendrix attach` with the words in a child whose terminal is the pty.
    void startClient(std::vector<std::string> words)
    {
        int fds[2] = {-1, -1};
        ASSERT_EQ(pipe(fds), 0);
        child = fork();
        if (child == 0) {
            dup2(fds[1], 2);
            host::installSignalHandlers();
            std::istringstream none;
            std::ostringstream out;
            _exit(host::attachCommand(words, host::AttachOptions{{temp.path()}, terminalPath}, none, out, std::cerr));
        }
        close(fds[1]);
        errorPipe = fds[0];
    }

    // What the pty has shown since the last call, while the door's console keeps serving.
    void serve(int passes = 1)
    {
        for (int i = 0; i < passes; ++i) {
            console->present(video, keyboard.scrollLock());
            console->readKeys(keyboard);
            char buffer[65536];
            for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
            usleep(5000);
        }
    }

    bool serveUntilShown(std::string_view text)
    {
        for (int i = 0; i < 400; ++i) {
            if (shown.find(text) != std::string::npos) return true;
            serve();
        }
        return false;
    }

    void type(std::string_view keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // The child's wait status once it has ended, serving meanwhile; -1 after three seconds.
    int waitForClient()
    {
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(child, &status, WNOHANG) == child) {
                child = -1;
                return status;
            }
            serve();
        }
        return -1;
    }

    std::string clientErrors()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(errorPipe, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    void expectTerminalAsFound()
    {
        termios now{};
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_iflag, found.c_iflag);
        EXPECT_EQ(now.c_oflag, found.c_oflag);
        EXPECT_EQ(now.c_lflag, found.c_lflag);
        EXPECT_EQ(now.c_cflag, found.c_cflag);
    }

    TempDir temp;
    int master = -1;
    int slave = -1;
    std::string terminalPath;
    termios found{};
    std::string socketPath;
    std::unique_ptr<host::SocketConsole> console;
    pc::VideoState video;
    pc::Keyboard keyboard;
    pid_t child = -1;
    int errorPipe = -1;
    std::string shown;
};

TEST_F(AttachClientTest, ShowsTheDoorsScreenAndTypesIntoItsKeyboard)
{
    startClient({socketPath});
    ASSERT_TRUE(serveUntilShown(SCREEN_MARK));
    EXPECT_TRUE(serveUntilShown("^] detaches")) << "the view's own row, with the client's hint";
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while attached";

    type("a\x1b[21~\x0c");  // a letter, F10, the Scroll Lock key
    std::vector<uint16_t> keys;
    for (int i = 0; i < 200 && keys.size() < 2; ++i) {
        serve();
        while (!keyboard.empty()) keys.push_back(keyboard.pop());
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x4400}));
    serve(10);
    EXPECT_TRUE(keyboard.scrollLock());

    shown.clear();
    console->ringBell();
    EXPECT_TRUE(serveUntilShown("\a"));

    type("\x1d");  // Ctrl-]: detach
    int status = waitForClient();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(clientErrors().find("detached"), std::string::npos);
    expectTerminalAsFound();
    serve(5);
    EXPECT_FALSE(console->attached()) << "the door noticed, and goes on";

    shown.clear();
    startClient({});  // the one door running is taken without asking
    EXPECT_TRUE(serveUntilShown(SCREEN_MARK)) << "coming back draws everything again";
}

struct ReplyKeysCase {
    const char* name;
    std::string keys;   // after Ctrl-R
    std::string text;   // the reply the door gets; empty: none
    bool decline;
};

class AttachReplyTest : public AttachClientTest, public ::testing::WithParamInterface<ReplyKeysCase> {};

// Ctrl-R opens the reply line on the status row: Tab puts in the ready replies in turn, keys
// edit, Enter sends, Esc cancels; none of its keys reach the door's keyboard.
TEST_P(AttachReplyTest, TheReplyLineSendsOneReplyAndNoKeys)
{
    const ReplyKeysCase& c = GetParam();
    startClient({socketPath});
    ASSERT_TRUE(serveUntilShown("^R replies"));
    type("\x12");
    ASSERT_TRUE(serveUntilShown("Reply (Tab: ready ones, Enter sends, Esc cancels):"));
    type(c.keys);
    serve(40);
    pc::SysopReply reply;
    const bool replied = console->takeReply(reply);
    EXPECT_EQ(replied, !c.text.empty());
    if (replied) {
        EXPECT_EQ(reply.text, c.text);
        EXPECT_EQ(reply.decline, c.decline);
    }
    EXPECT_TRUE(keyboard.empty()) << "the reply's keys are the client's";
    type("q");
    std::vector<uint16_t> keys;
    for (int i = 0; i < 200 && keys.empty(); ++i) {
        serve();
        while (!keyboard.empty()) keys.push_back(keyboard.pop());
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1071})) << "once the line is closed, keys go to the door again";
}

INSTANTIATE_TEST_SUITE_P(
    Attach, AttachReplyTest,
    ::testing::Values(ReplyKeysCase{"FirstReadyReply", "\t\r", "Back in 5 minutes", false},
                      ReplyKeysCase{"SecondReadyReply", "\t\t\r", "On my way", false},
                      ReplyKeysCase{"DeclineIsTheThird", "\t\t\t\r", "Not now: leave a message", true},
                      ReplyKeysCase{"TypedAndEdited", "On my wya\x7f\x7f" "ay \xc3\xa9\r", "On my way \x82", false},
                      ReplyKeysCase{"ReadyReplyEdited", "\t\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f" "20 minutes\r",
                                    "Back in 20 minutes", false},
                      ReplyKeysCase{"CutAtTheRowsWidth", std::string(80, 'w') + "\r", std::string(74, 'w'), false},
                      ReplyKeysCase{"EscCancels", "never sent\x1b", "", false},
                      ReplyKeysCase{"EmptySendsNothing", "\r", "", false}),
    [](const auto& param) { return std::string(param.param.name); });

// A page at another door of the sysop's shows on the status row, with a bell, until his next key;
// a door already paging when he attached, a state that is no page and his own door do not.
TEST_F(AttachClientTest, AnotherDoorsPageShowsAsALineUntilTheNextKey)
{
    const std::string other = host::doorInfoPath(host::doorSocketPath(temp.path(), 7777));
    const std::string before = host::doorInfoPath(host::doorSocketPath(temp.path(), 7778));
    ASSERT_TRUE(host::writeDoorInfo(before, host::DoorInfo{5, "EARLY", "paging", "old news"}));
    startClient({socketPath});
    ASSERT_TRUE(serveUntilShown(SCREEN_MARK));
    serve(10);
    EXPECT_EQ(shown.find("EARLY"), std::string::npos);
    ASSERT_TRUE(host::writeDoorInfo(other, host::DoorInfo{2, "BOB \xE2\x99\xA5", "waiting for a reason"}));
    console->publish(host::DoorInfo{1, "OWN", "paging", "mine"});
    serve(20);
    EXPECT_EQ(shown.find("pages:"), std::string::npos);
    shown.clear();
    ASSERT_TRUE(host::writeDoorInfo(other, host::DoorInfo{2, "BOB \xE2\x99\xA5", "paging", "help \x1b[2J"}));
    ASSERT_TRUE(serveUntilShown("Node 2 pages: BOB ???: help ?[2J")) << "printable on the sysop's terminal: " << shown;
    EXPECT_NE(shown.find("\a"), std::string::npos);
    shown.clear();
    type("x");
    EXPECT_TRUE(serveUntilShown("^] detaches")) << "the door's own row is back";
}

TEST_F(AttachClientTest, TheDoorsEndEndsTheSessionAndRestoresTheTerminal)
{
    startClient({socketPath});
    ASSERT_TRUE(serveUntilShown(SCREEN_MARK));
    console->restore();
    int status = waitForClient();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(clientErrors().find("the door has ended"), std::string::npos);
    expectTerminalAsFound();
}

TEST_F(AttachClientTest, SignalsEndTheClientWithTheTerminalRestored)
{
    struct Case {
        int signo;
        bool endsBySignal;  // SIGTERM and SIGINT are passed on; SIGHUP is the terminal gone
    };
    for (Case c : {Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGHUP, false}}) {
        shown.clear();
        startClient({socketPath});
        ASSERT_TRUE(serveUntilShown(SCREEN_MARK)) << strsignal(c.signo);
        kill(child, c.signo);
        int status = waitForClient();
        if (c.endsBySignal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.signo);
            EXPECT_EQ(WTERMSIG(status), c.signo);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.signo);
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        expectTerminalAsFound();
        serve(5);
        EXPECT_FALSE(console->attached()) << strsignal(c.signo);
        close(errorPipe);
        errorPipe = -1;
    }
}

TEST_F(AttachClientTest, ARefusalIsPrintedAndTheTerminalIsNeverTouched)
{
    console.reset();  // a door that answers with a notice and hangs up
    std::string error;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    startClient({socketPath});
    int peer = accept(listener, nullptr, nullptr);
    std::string notice;
    host::appendMessage(notice, host::AttachMessageType::Notice, "quendrix: refused: not yours");
    ASSERT_EQ(write(peer, notice.data(), notice.size()), ssize_t(notice.size()));
    close(peer);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    child = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(clientErrors(), "quendrix: refused: not yours\n");
    char byte = 0;
    EXPECT_LT(read(master, &byte, 1), 0) << "nothing was drawn";
    close(listener);
}

// The doors the command lists and picks from: this process's console in the runtime's
// directory, and in the other one (/tmp's) a socket left under the parent's pid, where
// nobody answers.
class AttachCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        console = host::SocketConsole::open(host::doorSocketPath(temp.path(), getpid()), error);
        ASSERT_NE(console, nullptr) << error;
        console->publish(host::DoorInfo{4, "ANNA LEE", "paging"});
    }

    void addSilentDoor()
    {
        silentPath = host::doorSocketPath(other.path(), getppid());
        ASSERT_TRUE(attach_test::leaveBoundSocket(silentPath));
    }

    int run(std::vector<std::string> words, const std::string& answer = "")
    {
        std::istringstream in(answer);
        return run(std::move(words), in);
    }

    int run(std::vector<std::string> words, std::istream& in)
    {
        out.str("");
        err.str("");
        return host::attachCommand(words, host::AttachOptions{{temp.path(), other.path()}, "/nonexistent-terminal"}, in,
                                   out, err);
    }

    static bool listsProcess(const std::string& listing, pid_t pid)
    {
        std::istringstream rows(listing);
        for (std::string row; std::getline(rows, row);) {
            if (row.starts_with(std::to_string(pid) + " ")) return true;
        }
        return false;
    }

    std::string lookedIn() const { return "(none in " + temp.path() + " or " + other.path() + ")"; }

    TempDir temp;
    TempDir other;
    std::unique_ptr<host::SocketConsole> console;
    std::string silentPath;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(AttachCommandTest, ListShowsEachDoorsNodeStateAndCaller)
{
    EXPECT_EQ(run({"--list"}), 0);
    std::istringstream lines(out.str());
    std::string header;
    std::string row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_EQ(header.substr(0, 4), "PID ");
    std::istringstream fields(row);
    pid_t pid = 0;
    int node = 0;
    fields >> pid >> node;
    EXPECT_EQ(pid, getpid());
    EXPECT_EQ(node, 4);
    EXPECT_NE(row.find("paging"), std::string::npos);
    EXPECT_TRUE(row.ends_with("ANNA LEE")) << row;

    console.reset();
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(out.str(), "No door of yours is running " + lookedIn() + ".\n");
}

TEST_F(AttachCommandTest, WithSeveralDoorsAsksWhichOne)
{
    addSilentDoor();
    const bool silentFirst = getppid() < getpid();
    EXPECT_EQ(run({}, silentFirst ? "1\n" : "2\n"), 1);
    EXPECT_NE(out.str().find("Attach to which door (1-2)?"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("ANNA LEE"), std::string::npos);
    EXPECT_NE(err.str().find("cannot attach to " + silentPath), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("no door listens there"), std::string::npos);

    EXPECT_EQ(run({}, "7\n"), 1);
    EXPECT_NE(err.str().find("no door 7"), std::string::npos) << err.str();
}

// The sysop's answers, read only once `meanwhile` has run: what happens while he reads the list.
class AnswersAfter : public std::streambuf {
public:
    AnswersAfter(std::string answers, std::function<void()> meanwhile)
        : answers_(std::move(answers)), meanwhile_(std::move(meanwhile))
    {
    }

protected:
    int_type underflow() override
    {
        if (meanwhile_) {
            meanwhile_();
            meanwhile_ = nullptr;
            setg(answers_.data(), answers_.data(), answers_.data() + answers_.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::string answers_;
    std::function<void()> meanwhile_;
};

TEST_F(AttachCommandTest, APickedDoorThatEndsMeanwhileIsSaidAndTheDoorsAreListedAgain)
{
    std::string error;
    auto ending = host::SocketConsole::open(host::doorSocketPath(other.path(), getppid()), error);
    ASSERT_NE(ending, nullptr) << error;
    ending->publish(host::DoorInfo{9, "BOB", "paging"});
    const bool endingFirst = getppid() < getpid();
    AnswersAfter answers(endingFirst ? "1\n" : "2\n", [&] { ending.reset(); });
    std::istream in(&answers);
    EXPECT_EQ(run({}, in), 1) << "no answer after the second list";
    const std::string said = out.str();
    const size_t again = said.find("Attach to which door (1-1)? ");
    ASSERT_NE(again, std::string::npos) << said;
    EXPECT_NE(said.find("Attach to which door (1-2)? "), std::string::npos) << said;
    EXPECT_NE(said.find("ANNA LEE", said.find("(1-2)")), std::string::npos) << "the door still running, listed again";
    EXPECT_EQ(said.find("BOB", said.find("(1-2)")), std::string::npos) << said;
    EXPECT_NE(err.str().find("quendrix: the door you picked (pid " + std::to_string(getppid()) +
                             ") has ended meanwhile\n"),
              std::string::npos)
        << err.str();
}

TEST_F(AttachCommandTest, AStrangersSocketIsNeitherListedNorAttachedTo)
{
    const test_support::OtherUser stranger;
    if (!stranger.ready()) GTEST_SKIP() << stranger.whyNot();
    const std::string planted = host::doorSocketPath(other.path(), getppid());  // a pid that runs
    chmod(other.path().c_str(), 0777);  // open to others for a while
    StrangersSocket socket(stranger, planted, true);
    ASSERT_TRUE(socket.listening());
    ASSERT_TRUE(stranger.run(
        [&] { return host::writeDoorInfo(host::doorInfoPath(planted), host::DoorInfo{1, "MALLORY", "paging"}); }));
    chmod(other.path().c_str(), 0700);

    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_NE(out.str().find("ANNA LEE"), std::string::npos) << out.str();
    EXPECT_FALSE(listsProcess(out.str(), getppid())) << out.str();
    EXPECT_EQ(run({planted}), 1);
    EXPECT_EQ(err.str(), "quendrix: cannot attach to " + planted + ": the socket belongs to another user (uid " +
                             std::to_string(stranger.uid()) + "), not to you\n");
    EXPECT_FALSE(socket.connectedTo()) << "the stranger heard nothing";
}

TEST_F(AttachCommandTest, SaysSoWhenNoDoorRunsOrTheWordsAreWrong)
{
    console.reset();
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(err.str(), "quendrix: no door of yours is running " + lookedIn() + "\n");
    EXPECT_EQ(run({"--bogus"}), 1);
    EXPECT_TRUE(err.str().starts_with("quendrix: unknown option --bogus\nusage: quendrix attach")) << err.str();
    EXPECT_EQ(run({"a", "b"}), 1);
    EXPECT_TRUE(err.str().starts_with("usage: quendrix attach")) << err.str();
}

}  // namespace
