// The sysop answers from a terminal of his own: the real door started as a BBS starts it in
// the background (caller on a socket pair, no terminal, so its console goes on a socket), and
// the real `quendrix attach` on a pty as the sysop's terminal, both screens rebuilt by libvterm.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "common/attach_protocol.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/door_steps.h"
#include "tests/e2e/spawn.h"
#include "tests/support/other_user.h"

namespace {

constexpr std::string_view DETACH = "\x1d";
constexpr std::string_view EJECTED = "The SYSOP has terminated the game";

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& settings)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("QUENDRIX_") || entry.starts_with("XDG_RUNTIME_DIR=") ||
            settings.contains(std::string(entry.substr(0, entry.find('='))))) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    for (const auto& [key, value] : settings) env.push_back(key + "=" + value);
    return env;
}

// Runs the binary with the words in a child prepared by `prepare`; returns its pid.
pid_t spawn(const std::vector<std::string>& words, const std::vector<std::string>& environment,
            const std::function<void()>& prepare, const std::string& binary = QUENDRIX_BINARY)
{
    return spawnProgram(binary, words, environment, prepare);
}

int statusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A plain connection to a door's socket, as a client speaks to it; -1 when none.
int connectToDoor(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One call: the door in the background, its caller held here, and the sysop's clients.
class BackgroundCall : public ::testing::Test {
public:
    void SetUp() override
    {
        char name[] = "/tmp/quendrix-e2e-runtime-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        runtime = name;
        doors = runtime + "/quendrix";
        directory.writeDoorSys();
    }

    void TearDown() override
    {
        for (pid_t pid : {clientPid, doorPid}) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        for (int fd : {caller, master, slave, bbsMaster}) {
            if (fd >= 0) close(fd);
        }
        std::filesystem::remove_all(runtime);
    }

    // XDG_RUNTIME_DIR is the test's own unless the settings (or everyProcess) give it; given
    // empty, it is unset.
    std::vector<std::string> environment(std::map<std::string, std::string> settings = {})
    {
        settings.insert(everyProcess.begin(), everyProcess.end());
        settings.emplace("XDG_RUNTIME_DIR", runtime);
        if (settings["XDG_RUNTIME_DIR"].empty()) settings.erase("XDG_RUNTIME_DIR");
        return environmentWith(settings);
    }

    // The door with its caller on fd 3 (unless the settings give another line), nothing on
    // stdio, no controlling terminal; or, as a BBS that runs its doors in a pty of its own and
    // never reads it, that pty as its controlling terminal and its stdio.
    enum class DoorTerminal : uint8_t { None, Unread, Sysops };
    void startDoor(std::map<std::string, std::string> settings = {}, std::vector<std::string> words = {},
                   DoorTerminal doorTerminal = DoorTerminal::None)
    {
        settings.emplace("QUENDRIX_COM1", "fd:3");
        settings["QUENDRIX_DRIVE_C"] = directory.path().string();
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        caller = ends[0];
        int terminal = -1;
        if (doorTerminal != DoorTerminal::None) {
            winsize size{};
            size.ws_col = 80;
            size.ws_row = 26;
            ASSERT_EQ(openpty(&bbsMaster, &terminal, nullptr, nullptr, &size), 0);
            fcntl(bbsMaster, F_SETFD, FD_CLOEXEC);
            fcntl(bbsMaster, F_SETFL, O_NONBLOCK);
            readDoorTerminal = doorTerminal == DoorTerminal::Sysops;
        }
        if (doorTerminal == DoorTerminal::Unread) {
            // Full before the door starts, also once the kernel has moved what it holds on.
            fcntl(terminal, F_SETFL, O_NONBLOCK);
            const std::string junk(4096, 'j');
            for (bool took = true; took;) {
                took = false;
                for (size_t chunk : {junk.size(), size_t{1}}) {
                    while (write(terminal, junk.data(), chunk) > 0) took = true;
                }
                std::this_thread::sleep_for(Millis(20));
            }
            fcntl(terminal, F_SETFL, 0);
            ASSERT_EQ(ioctl(bbsMaster, FIONREAD, &unreadAtStart), 0);
        }
        const std::string where = directory.path().string();
        doorPid = spawn(words, environment(settings), [&] {
            if (chdir(where.c_str()) != 0) _exit(126);
            int stdio = open("/dev/null", O_RDWR);
            if (terminal >= 0) {
                ioctl(terminal, TIOCSCTTY, 0);
                stdio = terminal;
            }
            dup2(stdio, 0);
            dup2(stdio, 1);
            dup2(doorErrors >= 0 ? doorErrors : stdio, 2);
            dup2(ends[1], 3);  // dup2 clears close-on-exec
            becomeUser();
        }, binary);
        close(ends[1]);
        if (terminal >= 0) close(terminal);
        socketPath = doors + "/" + std::to_string(doorPid) + ".sock";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socketPath); })) << "the door's socket never came";
    }

    // `quendrix attach` with the words on a fresh pty of 80 x 26 (or as many rows as given)
    // that is its controlling terminal.
    void attach(std::vector<std::string> words = {"attach"}, unsigned short rows = 26)
    {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = rows;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        fcntl(master, F_SETFL, O_NONBLOCK);
        tcgetattr(slave, &terminalAtStart);
        sysop = std::make_unique<VtScreen>(26, 80, false);
        sysopBytes.clear();
        const int terminal = slave;
        clientPid = spawn(words, environment(), [&] {
            ioctl(terminal, TIOCSCTTY, 0);
            dup2(terminal, 0);
            dup2(terminal, 1);
            dup2(terminal, 2);
            becomeUser();
        }, binary);
        if (words.size() == 1) pickThisDoor();
    }

    // The client also looks in /tmp/quendrix-USER, where other doors of this user may run
    // (another test's, a sysop's): when it asks which door, the answer is this test's.
    void pickThisDoor()
    {
        waitFor([&] { return !sysopBytes.empty(); });
        if (!sysopBytes.starts_with("     PID")) return;
        waitFor([&] { return sysopBytes.find("Attach to which door") != std::string::npos; });
        std::istringstream rows(sysopBytes);
        for (std::string row; std::getline(rows, row);) {
            std::istringstream fields(row);
            std::string number;
            pid_t pid = 0;
            if (fields >> number >> pid && pid == doorPid) {
                typeSysop(number.substr(0, number.size() - 1) + "\r");  // "2)"
                return;
            }
        }
    }

    // What the door and the client have sent, read until the condition holds.
    bool waitFor(const std::function<bool()>& condition, Millis timeout = WAIT_DEFAULT)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pollfd fds[3] = {{caller, POLLIN, 0}, {master, POLLIN, 0}, {readDoorTerminal ? bbsMaster : -1, POLLIN, 0}};
            poll(fds, 3, 20);
            char buffer[65536];
            if ((fds[2].revents & POLLIN) != 0) {
                ssize_t n = read(bbsMaster, buffer, sizeof buffer);
                if (n > 0) doorScreen->feedUtf8(std::string_view(buffer, static_cast<size_t>(n)));
            }
            if (caller >= 0 && (fds[0].revents & POLLIN) != 0) {
                ssize_t n = read(caller, buffer, sizeof buffer);
                if (n > 0) {
                    callerBytes.append(buffer, static_cast<size_t>(n));
                    callerScreen->feedCp437(std::string_view(buffer, static_cast<size_t>(n)));
                }
            }
            if (master >= 0 && (fds[1].revents & POLLIN) != 0) {
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) {
                    sysopBytes.append(buffer, static_cast<size_t>(n));
                    sysop->feedUtf8(std::string_view(buffer, static_cast<size_t>(n)));
                }
            }
            if (master >= 0 && (fds[1].revents & (POLLHUP | POLLERR)) != 0) std::this_thread::sleep_for(Millis(5));
        }
        return true;
    }

    std::optional<int> waitExit(pid_t& pid)
    {
        int status = 0;
        bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) return std::nullopt;
        pid = -1;
        // What the client wrote just before it ended may still wait in the pty.
        bool drained = false;
        waitFor([&] { return std::exchange(drained, true); });
        return statusCode(status);
    }

    void typeCaller(std::string_view bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // The sysop's window changes its size; the kernel tells the client's group.
    void resizeSysop(unsigned short rows)
    {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = rows;
        ioctl(master, TIOCSWINSZ, &size);
    }
    void typeSysop(std::string_view bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void hangUp()
    {
        close(caller);
        caller = -1;
    }

    // What the client prints with the words and no terminal, stdout then stderr; its exit code in code.
    std::string clientOutput(const std::vector<std::string>& words, std::optional<int>* code = nullptr)
    {
        char outName[] = "/tmp/quendrix-e2e-out-XXXXXX";
        char errName[] = "/tmp/quendrix-e2e-err-XXXXXX";
        int out = mkstemp(outName);
        int err = mkstemp(errName);
        pid_t pid = spawn(words, environment(), [&] {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(out, 1);
            dup2(err, 2);
            becomeUser();
        }, binary);
        std::optional<int> exitCode = waitExit(pid);
        if (code != nullptr) *code = exitCode;
        close(out);
        close(err);
        std::string text;
        for (const char* name : {outName, errName}) {
            std::ifstream in(name);
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            unlink(name);
        }
        return text;
    }

    // What `quendrix attach --list` prints.
    std::string listing() { return clientOutput({"attach", "--list"}); }

    // Whether the listing has a row for the process.
    static bool listsProcess(const std::string& listing, pid_t pid)
    {
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(std::to_string(pid) + " ")) return true;
        }
        return false;
    }

    bool listedAs(std::string_view state)
    {
        return waitFor([&] {
            std::string text = listing();
            return text.find(std::string(state) + " ") != std::string::npos && text.find("JANE DOE") != std::string::npos;
        });
    }

    bool terminalRestored() const
    {
        termios now{};
        tcgetattr(slave, &now);
        return now.c_lflag == terminalAtStart.c_lflag && now.c_iflag == terminalAtStart.c_iflag &&
               now.c_oflag == terminalAtStart.c_oflag;
    }

    bool doorsDirectoryEmpty() const { return std::filesystem::is_empty(doors); }

    // In a child before exec: the user the door and its clients run as, when not this one.
    void becomeUser() const
    {
        if (runAs != nullptr && !runAs->become()) _exit(125);
    }

    DoorDirectory directory;
    const test_support::OtherUser* runAs = nullptr;
    std::string binary = QUENDRIX_BINARY;
    std::map<std::string, std::string> everyProcess;  // settings of the door and of every client
    int doorErrors = -1;                               // the door's stderr; else /dev/null
    std::string runtime;
    std::string doors;
    std::string socketPath;
    pid_t doorPid = -1;
    pid_t clientPid = -1;
    int caller = -1;
    int master = -1;
    int slave = -1;
    int bbsMaster = -1;  // the far end of the door's own pty: a BBS's, or the sysop's terminal
    bool readDoorTerminal = false;
    int unreadAtStart = 0;
    std::unique_ptr<VtScreen> doorScreen = std::make_unique<VtScreen>(26, 80, false);
    termios terminalAtStart{};
    std::unique_ptr<VtScreen> callerScreen = std::make_unique<VtScreen>(25, 80);
    std::unique_ptr<VtScreen> sysop = std::make_unique<VtScreen>(26, 80, false);
    std::string callerBytes;
    std::string sysopBytes;
};

TEST_F(BackgroundCall, TheSysopAttachesAnswersThePageChatsLeavesAndComesBack)
{
    const std::string alerted = runtime + "/alerted";
    directory.write("alert", "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$QUENDRIX_ANSWER_URL\" > " +
                                 alerted + "\n");
    directory.makeExecutable("alert");
    startDoor({{"QUENDRIX_PAGE_ALERT", (directory.path() / "alert").string()},
               {"QUENDRIX_WEB_URL", "https://bbs.example.org:8023/"}});
    struct stat info{};
    ASSERT_EQ(lstat(doors.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); }));
    EXPECT_TRUE(listedAs("waiting for a reason"));

    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE) && sysop->contains("^] detaches  ^R replies"); }));
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return sysop->contains(PAGING) && sysop->foreground(5, 17) == 10; }))
        << "the running light, on the sysop's own terminal";
    EXPECT_GT(sysop->bells(), 0);
    EXPECT_TRUE(listedAs("paging"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(alerted) && std::filesystem::file_size(alerted) > 0; }));
    std::ifstream alert(alerted);
    std::string line;
    std::getline(alert, line);
    // The link carries the page's single-use code in its fragment.
    const std::string link = "1|JANE DOE|Help with the board|https://bbs.example.org:8023/door/" +
                             std::to_string(doorPid) + "#answer=";
    EXPECT_TRUE(line.starts_with(link) && line.size() == link.size() + 32) << line;

    typeSysop("H");
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::CHAT_TITLE) && sysop->contains(fixture::CHAT_TITLE); }));
    EXPECT_TRUE(listedAs("in chat"));
    EXPECT_TRUE(waitFor([&] { return callerScreen->rowText(13).find("H") != std::string::npos; }));

    waitFor([] { return false; }, Millis(300));
    const size_t callerSaw = callerBytes.size();
    typeSysop(DETACH);
    ASSERT_EQ(waitExit(clientPid), 0);
    EXPECT_NE(sysopBytes.find("detached"), std::string::npos);
    EXPECT_TRUE(terminalRestored());
    attach({"attach", socketPath});
    ASSERT_TRUE(waitFor([&] { return sysop->contains(fixture::CHAT_TITLE) && sysop->contains(fixture::GREETING); }))
        << "coming back draws the whole screen";
    waitFor([] { return false; }, Millis(300));
    EXPECT_EQ(callerBytes.size(), callerSaw) << "the caller saw nothing of it";

    typeSysop("i");
    EXPECT_TRUE(waitFor([&] { return callerScreen->rowText(13).find("Hi") != std::string::npos; }));

    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0);
    EXPECT_EQ(waitExit(clientPid), 0);
    EXPECT_NE(sysopBytes.find("the door has ended"), std::string::npos);
    EXPECT_TRUE(terminalRestored());
    EXPECT_TRUE(doorsDirectoryEmpty());
}

// The sysop replies from quendrix attach with its own key: the caller sees the reply on the
// page screen at once, the page rings on, and the sysop may still answer.
TEST_F(BackgroundCall, TheSysopRepliesFromAttachAndTheCallerSeesItWhileThePageRings)
{
    startDoor();
    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE) && sysop->contains("^R replies"); }));
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return sysop->contains(PAGING); })) << sysop->dump();
    typeSysop("\x12");
    ASSERT_TRUE(waitFor([&] { return sysop->rowText(26).starts_with("Reply (Tab: ready ones, Enter sends, Esc cancels):"); }))
        << sysop->dump();
    typeSysop("\t\t");
    ASSERT_TRUE(waitFor([&] { return sysop->rowText(26).ends_with("Esc cancels): On my way"); })) << sysop->dump();
    typeSysop("\r");
    ASSERT_TRUE(waitFor([&] { return callerScreen->rowText(19) == "   On my way"; })) << callerScreen->dump();
    int lit = 0;
    for (int column = 4; column <= 77; ++column) lit += callerScreen->foreground(column, 17) == 10 ? 1 : 0;
    EXPECT_LT(lit, 74) << "the reply came while the light ran";
    EXPECT_TRUE(waitFor([&] { return sysop->rowText(19) == "   On my way" && sysop->contains("^R replies"); }))
        << "the sysop's screen shows it too, and his row is back";
    EXPECT_FALSE(callerScreen->contains(fixture::CHAT_TITLE)) << "a reply opens no chat";
    typeSysop("H");
    EXPECT_TRUE(waitFor([&] { return callerScreen->contains(fixture::CHAT_TITLE); }));
    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0);
}

// A sysop attached to one door hears of a page at another of his doors on his status row.
TEST_F(BackgroundCall, APageAtAnotherDoorShowsOnTheAttachedClientsStatusRow)
{
    startDoor();
    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE) && sysop->contains("^R replies"); }));
    DoorDirectory otherDirectory;
    DoorProcess other(otherDirectory, DoorOptions{}.with("XDG_RUNTIME_DIR", runtime));
    ASSERT_TRUE(reachReasonPrompt(other));
    other.typeCaller("Over here\r");
    ASSERT_TRUE(waitFor([&] { return sysop->rowText(26).starts_with("Node 1 pages: JANE DOE: Over here"); }))
        << sysop->dump();
    EXPECT_TRUE(sysop->contains(fixture::PAGE_TITLE)) << "still this door's screen";
    typeSysop("x");
    EXPECT_TRUE(waitFor([&] { return sysop->contains("^R replies"); })) << "the next key puts the door's row back";
    other.hangUp();
    EXPECT_EQ(other.waitExit(), 0);
    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0);
}

// ENiGMA's socket mode: the door's controlling terminal is a pty that the BBS never reads.
// The door still opens its socket, pages for its 15 seconds however full that pty is, and the
// sysop answers from quendrix attach.
TEST_F(BackgroundCall, BehindAPtyNobodyReadsTheSysopAnswersFromAttach)
{
    startDoor({}, {}, DoorTerminal::Unread);
    EXPECT_GT(unreadAtStart, 0) << "the pty is full";
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); }));
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return callerScreen->foreground(5, 17) == 10; })) << "the running light";

    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains(PAGING); })) << sysop->dump();
    typeSysop("H");
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::CHAT_TITLE) && sysop->contains(fixture::CHAT_TITLE); }));
    EXPECT_TRUE(waitFor([&] { return callerScreen->rowText(13).find("H") != std::string::npos; }));
    typeCaller("hi");
    EXPECT_TRUE(waitFor([&] { return sysop->rowText(12).find("hi") != std::string::npos; })) << sysop->dump();
    // No shell on a terminal that nobody types on or reads: it would hold the chat.
    typeSysop("\r/dos\r");
    typeSysop("zq7");
    EXPECT_TRUE(waitFor([&] { return callerScreen->contains("zq7"); })) << callerScreen->dump();

    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0);
    EXPECT_EQ(waitExit(clientPid), 0);
    EXPECT_TRUE(doorsDirectoryEmpty());
}

// A sysop who runs the door in his own terminal sees it there as ever, and an attach from
// elsewhere shows the same screen at the same time; either answers, both type.
TEST_F(BackgroundCall, InTheSysopsOwnTerminalTheViewAndAnAttachShowTheSameScreen)
{
    startDoor({}, {}, DoorTerminal::Sysops);
    attach();
    ASSERT_TRUE(waitFor([&] { return doorScreen->contains(fixture::PAGE_TITLE) && sysop->contains(fixture::PAGE_TITLE); }))
        << doorScreen->dump();
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return doorScreen->contains(PAGING) && sysop->contains(PAGING); })) << doorScreen->dump();
    EXPECT_TRUE(waitFor([&] { return doorScreen->bells() > 0 && sysop->bells() > 0; })) << "the page rings on both";
    ASSERT_EQ(write(bbsMaster, "H", 1), 1);
    ASSERT_TRUE(waitFor([&] { return doorScreen->contains(fixture::CHAT_TITLE) && sysop->contains(fixture::CHAT_TITLE); }));
    // A key typed while the chat screen is still drawn is taken by its display: the next one
    // waits for the cursor's move to the sysop's pane, the screen's last step.
    ASSERT_TRUE(waitFor([&] {
        const size_t greeting = callerBytes.find(fixture::GREETING);
        return greeting != std::string::npos && callerBytes.find("\x1b[13;3f", greeting) != std::string::npos;
    }));
    typeSysop("i");
    EXPECT_TRUE(waitFor([&] {
        return callerScreen->rowText(13).find("Hi") != std::string::npos && doorScreen->rowText(13).find("Hi") != std::string::npos &&
               sysop->rowText(13).find("Hi") != std::string::npos;
    })) << doorScreen->dump();
    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0);
    EXPECT_TRUE(doorsDirectoryEmpty());
}

// A console key of code 0 in the chat (an attach message K 00 00) leaves the carrier watched:
// the caller who hangs up then frees the node.
TEST_F(BackgroundCall, AConsoleKeyOfCodeZeroLeavesTheHangUpNoticed)
{
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); }));
    typeCaller("Help with the board\r");
    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains(PAGING); })) << sysop->dump();
    typeSysop("H");
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::CHAT_TITLE); }));
    typeSysop(DETACH);
    ASSERT_EQ(waitExit(clientPid), 0);

    const int door = connectToDoor(socketPath);
    ASSERT_GE(door, 0);
    std::string key;
    host::appendMessage(key, host::AttachMessageType::Key, host::encodeKey(0x0000));
    ASSERT_EQ(send(door, key.data(), key.size(), MSG_NOSIGNAL), ssize_t(key.size()));
    waitFor([] { return false; }, Millis(300));
    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0) << "the door noticed the hang-up";
    close(door);
}

// The client's terminal that hangs up takes the client, not the door's console: the next
// attach answers the local logon that COM1's line, never opened, could not.
TEST_F(BackgroundCall, ALocalLogonWaitsForTheNextAttachWhenTheSysopsTerminalHangsUp)
{
    startDoor({}, {"/L"});
    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains("Please enter your name below"); })) << sysop->dump();
    EXPECT_NE(listing().find("waiting for a name"), std::string::npos) << listing();
    close(master);  // the sysop's ssh session drops
    master = -1;
    ASSERT_TRUE(waitExit(clientPid).has_value());

    waitFor([] { return false; }, Millis(300));
    int status = 0;
    EXPECT_EQ(waitpid(doorPid, &status, WNOHANG), 0) << "the door still waits for a name";
    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains("Please enter your name below"); })) << sysop->dump();
    typeSysop("\r");
    EXPECT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE); })) << sysop->dump();
    kill(doorPid, SIGTERM);
    EXPECT_EQ(waitExit(doorPid), 128 + SIGTERM);
    EXPECT_EQ(callerBytes, "") << "the line was never the call's";
}

TEST_F(BackgroundCall, EveryEndOfTheDoorRemovesItsSocket)
{
    struct EndCase {
        const char* name;
        int minutes;  // the caller's time, from the drop file
        void (*end)(BackgroundCall&);
        int exitStatus;
    };
    const EndCase cases[] = {
        {"the page abandoned and signed off", 45,
         [](BackgroundCall& call) {
             call.typeCaller("Help with the board\r");
             call.waitFor([&] { return call.callerScreen->foreground(5, 17) == 10; });  // the light runs
             call.typeCaller("x");
         },
         0},
        {"carrier loss", 45, [](BackgroundCall& call) { call.hangUp(); }, 0},
        {"F10 from the client", 45,
         [](BackgroundCall& call) {
             call.attach();
             call.waitFor([&] { return call.sysop->contains(fixture::PAGE_TITLE); });
             call.typeSysop(sysop_key::F10);
             call.waitFor([&] { return call.callerScreen->contains(EJECTED); });
         },
         0},
        {"the time limit, after F8 from the client", 5,
         [](BackgroundCall& call) {
             call.attach();
             call.waitFor([&] { return call.sysop->contains(fixture::PAGE_TITLE); });
             call.typeSysop(sysop_key::F8);
         },
         0},
        {"SIGTERM in the chat", 45,
         [](BackgroundCall& call) {
             call.attach();
             call.typeCaller("Help with the board\r");
             call.waitFor([&] { return call.callerScreen->foreground(5, 17) == 10; });
             call.typeSysop("H");
             call.waitFor([&] { return call.callerScreen->contains(fixture::CHAT_TITLE); });
             kill(call.doorPid, SIGTERM);
         },
         128 + SIGTERM},
    };
    for (const EndCase& c : cases) {
        directory.writeDoorSys("COM1:", "38400", c.minutes);
        callerScreen = std::make_unique<VtScreen>(25, 80);
        callerBytes.clear();
        startDoor();
        ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); })) << c.name;
        c.end(*this);
        EXPECT_EQ(waitExit(doorPid), c.exitStatus) << c.name;
        EXPECT_TRUE(doorsDirectoryEmpty()) << c.name;
        if (clientPid > 0) {
            EXPECT_EQ(waitExit(clientPid), 0) << c.name;
            EXPECT_TRUE(terminalRestored()) << c.name;
        }
        if (caller >= 0) hangUp();
    }
}

TEST_F(BackgroundCall, ADoorWaitingForItsCallerIsListedAndShownOnceTheCallerComes)
{
    const int port = freeLoopbackPort();
    startDoor({{"QUENDRIX_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
    EXPECT_TRUE(waitFor([&] { return listing().find("waiting for a caller") != std::string::npos; })) << listing();

    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains("the door is waiting for a caller"); })) << sysop->dump();
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE); })) << sysop->dump();
    EXPECT_TRUE(listedAs("waiting for a reason"));
}

// One test for both, as neither may run beside the other: the first puts a door in the
// machine's /tmp/quendrix-USER, where the second wants to find none.
TEST_F(BackgroundCall, TheClientFindsTheDoorsOfBothDirectoriesAndNoneKilledOutright)
{
    // A BBS started without XDG_RUNTIME_DIR (a service, cron), the sysop logged in with one.
    const std::string runtimeDoors = doors;
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    doors = "/tmp/quendrix-" + std::string(user->pw_name);
    startDoor({{"XDG_RUNTIME_DIR", ""}});
    EXPECT_TRUE(waitFor([&] { return listsProcess(listing(), doorPid); })) << listing();
    EXPECT_TRUE(listedAs("waiting for a reason")) << listing();
    kill(doorPid, SIGTERM);  // leaves nothing in the machine's /tmp
    EXPECT_TRUE(waitExit(doorPid).has_value());
    EXPECT_FALSE(std::filesystem::exists(socketPath));
    hangUp();

    doors = runtimeDoors;
    startDoor();
    ASSERT_TRUE(listedAs("waiting for a reason")) << listing();
    kill(doorPid, SIGKILL);  // not waited for: a dead door stays a zombie until its BBS waits
    ASSERT_TRUE(waitFor([&] { return !listsProcess(listing(), doorPid); })) << listing();
    EXPECT_TRUE(std::filesystem::exists(socketPath)) << "a door killed outright leaves its socket";

    // Another door of this user (a sysop's) would be attached to in earnest.
    if (!listing().starts_with("No door")) GTEST_SKIP() << "another door of this user runs: " << listing();
    std::optional<int> code;
    const std::string said = clientOutput({"attach"}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(said.starts_with("quendrix: no door of yours is running (none in " + doors + " or /tmp/quendrix-"))
        << said;
}

TEST_F(BackgroundCall, OnATooSmallTerminalTheClientPassesNoKeysUntilItHasGrown)
{
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); }));
    attach({"attach"}, 24);
    ASSERT_TRUE(waitFor([&] { return sysop->contains("QUENDRIx needs 80 x 26; this terminal is 80 x 24."); }))
        << sysop->dump();
    typeSysop("blind");
    waitFor([] { return false; }, Millis(300));

    resizeSysop(26);
    ASSERT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE); })) << "redrawn at once\n" << sysop->dump();
    typeSysop("seen");
    ASSERT_TRUE(waitFor([&] { return callerScreen->rowText(17).find("seen") != std::string::npos; }))
        << callerScreen->dump();
    EXPECT_EQ(callerScreen->rowText(17).find("blind"), std::string::npos) << callerScreen->rowText(17);

    resizeSysop(24);
    ASSERT_TRUE(waitFor([&] { return sysop->contains("this terminal is 80 x 24"); })) << sysop->dump();
    typeSysop(DETACH);
    EXPECT_EQ(waitExit(clientPid), 0) << "Ctrl-] still detaches";
    EXPECT_TRUE(terminalRestored());
}

constexpr uid_t NOBODY = 65534;

// A copy of the binary in a fresh directory of the temporary folder that every user may enter,
// for a client run as another user while the build sits in a private directory (as under /root).
class PublicCopy {
public:
    PublicCopy()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendrix-e2e-public-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        directory = pattern;
        chmod(directory.c_str(), 0755);
        binary = directory + "/quendrix";
        std::filesystem::copy_file(QUENDRIX_BINARY, binary);
        chmod(binary.c_str(), 0755);
    }
    ~PublicCopy()
    {
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }
    PublicCopy(const PublicCopy&) = delete;
    PublicCopy& operator=(const PublicCopy&) = delete;

    // Whether the user may run the copy: some systems keep the temporary folder private too.
    bool runnableBy(uid_t user) const
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(user) != 0 || setuid(user) != 0) _exit(2);
            _exit(access(binary.c_str(), X_OK) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string directory;
    std::string binary;
};

TEST_F(BackgroundCall, AnotherUserCannotAttach)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another user";
    const PublicCopy client;
    if (client.binary.empty() || !client.runnableBy(NOBODY)) {
        GTEST_SKIP() << "user " << NOBODY << " cannot run a copy of the binary in "
                     << std::filesystem::temp_directory_path().string();
    }
    startDoor();
    char name[] = "/tmp/quendrix-e2e-refused-XXXXXX";
    int err = mkstemp(name);
    fchmod(err, 0666);
    const std::string path = socketPath;
    pid_t intruder = spawn({"attach", path}, environment(), [&] {
        dup2(err, 2);
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(90);
    }, client.binary);
    EXPECT_EQ(waitExit(intruder), 1);
    close(err);
    std::ifstream in(name);
    std::string message;
    std::getline(in, message);
    unlink(name);
    EXPECT_NE(message.find("cannot attach to " + path), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;

    attach();
    EXPECT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE); })) << "the door goes on for its own user";
}

// A BBS run as a service, with no XDG_RUNTIME_DIR, whose /tmp/quendrix-USER a stranger made
// first. The door runs as a user of the test's own, so no other door of the machine is in the way.
class SquattedCall : public BackgroundCall {
public:
    void SetUp() override
    {
        BackgroundCall::SetUp();
        if (!door.ready() || !stranger.ready()) GTEST_SKIP() << door.whyNot() << stranger.whyNot();
        if (copy.binary.empty() || !copy.runnableBy(door.uid())) GTEST_SKIP() << "the door's user cannot run the binary";
        char name[] = "/tmp/quendrix-e2e-home-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        home = name;
        for (const std::string& path : {home, directory.path().string()}) ownAll(path);
        squatted = "/tmp/quendrix-" + door.name();
        runAs = &door;
        binary = copy.binary;
        everyProcess = {{"XDG_RUNTIME_DIR", ""}, {"HOME", home}};
        char errors[] = "/tmp/quendrix-e2e-door-err-XXXXXX";
        doorErrors = mkstemp(errors);
        errorsPath = errors;
    }

    void TearDown() override
    {
        BackgroundCall::TearDown();  // the door ends before its user goes
        if (doorErrors >= 0) close(doorErrors);
        for (const std::string& path : {home, squatted, errorsPath}) {
            if (!path.empty()) std::filesystem::remove_all(path);
        }
    }

    void ownAll(const std::string& path) const
    {
        ASSERT_EQ(lchown(path.c_str(), door.uid(), door.gid()), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            ASSERT_EQ(lchown(entry.path().c_str(), door.uid(), door.gid()), 0);
        }
    }

    std::string doorErrorLines() const
    {
        std::ifstream in(errorsPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    const test_support::OtherUser door;
    const test_support::OtherUser stranger;
    const PublicCopy copy;
    std::string home;
    std::string squatted;
    std::string errorsPath;
};

TEST_F(SquattedCall, TheDoorStillAnswersItsCallerAndItsSysopFindsIt)
{
    ASSERT_TRUE(stranger.run([&] { return mkdir(squatted.c_str(), 0777) == 0; }));
    doors = home + "/.local/state/quendrix";
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); })) << doorErrorLines();
    EXPECT_EQ(doorErrorLines(), "quendrix: " + squatted + " belongs to another user (uid " +
                                    std::to_string(stranger.uid()) + "); the console's socket is in " + doors +
                                    " instead\n");
    const std::string listed = listing();
    EXPECT_TRUE(listsProcess(listed, doorPid)) << listed;
    EXPECT_NE(listed.find("quendrix: " + squatted + " belongs to another user"), std::string::npos)
        << "the client says why it does not look there";

    attach();
    ASSERT_TRUE(waitFor([&] { return sysop->contains(fixture::PAGE_TITLE); })) << sysop->dump();
    typeCaller("Help with the board\r");
    EXPECT_TRUE(listedAs("paging")) << listing();
    typeSysop(DETACH);
    EXPECT_EQ(waitExit(clientPid), 0);
    hangUp();
    EXPECT_EQ(waitExit(doorPid), 0);
    EXPECT_TRUE(doorsDirectoryEmpty());
}

// A door nobody watches sleeps from one minute of its time limit to the next; the time limit
// still ends it within a second of its minute.
TEST_F(BackgroundCall, UnwatchedTheTimeLimitEndsTheDoorWithinASecondOfItsMinute)
{
    directory.writeDoorSys("COM1:", "38400", 1);
    const auto started = std::chrono::steady_clock::now();
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); })) << callerScreen->dump();
    const size_t mark = callerBytes.size();
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return waitpid(doorPid, &status, WNOHANG) == doorPid; }, Millis(70'000)))
        << "the door outlived its minute";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    doorPid = -1;
    EXPECT_EQ(statusCode(status), 0);
    waitFor([] { return false; }, Millis(100));  // the last bytes on their way
    // The door counts whole seconds from its start's second, so its minute may end up to a
    // second before sixty have passed; its start comes a little after the spawn.
    EXPECT_GE(seconds, 59.0);
    EXPECT_LE(seconds, 61.5);
    EXPECT_EQ(callerBytes.substr(mark), "\r\n\x1b[0m");  // the time limit's line end, then plain colours
}

// The time on the status row of the frames a raw client gets, as seconds left; -1 until shown.
class StatusTime {
public:
    explicit StatusTime(int fd) : fd_(fd) {}
    // The time after the next frame that shows it, within the timeout; -1 without one.
    int next(Millis timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            host::AttachMessage message;
            while (reader_.next(message)) {
                host::Frame frame;
                if (message.type != host::AttachMessageType::Frame || !host::decodeFrame(message.payload, frame)) continue;
                for (const host::CellChange& cell : frame.cells) {
                    if (cell.row == 24 && cell.column >= 73) row_[cell.column - 73] = static_cast<char>(cell.look.glyph);
                }
                if (int shown = seconds(); shown >= 0) return shown;
            }
            const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
            pollfd ready{fd_, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return -1;
            char buffer[65536];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return -1;
            reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
        }
    }

private:
    int seconds() const
    {
        const std::string text(row_.data(), row_.size());
        const size_t colon = text.find(':');
        if (colon == 0 || colon == std::string::npos || colon + 3 > text.size()) return -1;
        return std::atoi(text.c_str()) * 60 + std::atoi(text.c_str() + colon + 1);
    }

    int fd_;
    host::AttachReader reader_;
    std::array<char, 7> row_{' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// A console that attaches to a door nobody watched sees the status row current to the second
// in its first frame, and from then on counts the seconds.
TEST_F(BackgroundCall, AConsoleThatAttachesToAnUnwatchedDoorSeesItsTimeCurrent)
{
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen->contains(fixture::PAGE_TITLE); })) << callerScreen->dump();
    std::this_thread::sleep_for(Millis(3500));  // the row the door drew at the prompt is seconds old
    const int fd = connectToDoor(socketPath);
    ASSERT_GE(fd, 0);
    StatusTime status(fd);
    const int first = status.next(Millis(2000));
    ASSERT_GE(first, 0) << "no status row in the first frame";
    int later = first;
    for (int frames = 0; later == first && frames < 100; ++frames) later = status.next(Millis(2000));
    EXPECT_EQ(later, first - 1) << "the first frame showed " << first;
    close(fd);
}

}  // namespace
