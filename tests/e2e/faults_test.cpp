// Faults and load: signals in every state, a caller sending a flood of random bytes into every
// state, and fifty doors paging into one page log at once.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <set>
#include <stdexcept>

#include "tests/e2e/door_steps.h"

namespace {

constexpr size_t FLOOD_BYTES = 1 << 20;

struct WaitingState {
    const char* name;
    bool (*reach)(DoorDirectory&, DoorProcess&);
};

void PrintTo(const WaitingState& state, std::ostream* out) { *out << state.name; }

// Every state a door waits in. The shell's and the upload's states run a child of the door.
const WaitingState STATES[] = {
    {"WaitingForTheReason", [](DoorDirectory&, DoorProcess& door) { return reachReasonPrompt(door); }},
    {"DuringThePageLight", [](DoorDirectory&, DoorProcess& door) { return startPage(door); }},
    {"InTheChat", [](DoorDirectory&, DoorProcess& door) { return reachChat(door, "\r"); }},
    {"InTheSysopChat", [](DoorDirectory&, DoorProcess& door) { return reachSysopChat(door); }},
    {"InTheSlideShow",
     [](DoorDirectory&, DoorProcess& door) {
         if (!reachChat(door, "\r")) return false;
         size_t mark = door.callerBytes().size();
         door.typeSysop("/movie\r");
         return door.waitFor([&] { return door.callerBytes().find("Photo ", mark) != std::string::npos; });
     }},
    {"InTheShell", [](DoorDirectory&, DoorProcess& door) { return reachShell(door); }},
    {"DuringAnUpload", [](DoorDirectory& directory, DoorProcess& door) { return reachUpload(directory, door); }},
};

class Signals : public ::testing::TestWithParam<WaitingState> {};

TEST_P(Signals, SigtermEndsTheDoorThroughItsExitHandlingWithTheTerminalRestored)
{
    DoorDirectory directory;
    DoorProcess door(directory, withShell(directory));
    ASSERT_TRUE(GetParam().reach(directory, door)) << door.sysopScreen().dump();
    door.signal(SIGTERM);
    // Ended by the signal, for the parent to see, once the exit chain has run.
    EXPECT_EQ(door.waitExit(), 128 + SIGTERM);
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
}

TEST_P(Signals, SighupDropsTheCarrierAndTheDoorEndsWithExitCodeZero)
{
    DoorDirectory directory;
    DoorProcess door(directory, withShell(directory));
    ASSERT_TRUE(GetParam().reach(directory, door)) << door.sysopScreen().dump();
    door.signal(SIGHUP);
    EXPECT_EQ(door.waitExit(), 0) << door.sysopScreen().dump();
    EXPECT_TRUE(door.sysopScreen().contains(CARRIER_DROPPED)) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryState, Signals, ::testing::ValuesIn(STATES),
                         [](const auto& test) { return std::string(test.param.name); });

enum class WaitingLine { Listen, Pty, Connect };

struct CallerWait {
    const char* name;
    WaitingLine line;
    int signo;
};

void PrintTo(const CallerWait& wait, std::ostream* out) { *out << wait.name; }

// A loopback listener whose one-place queue is taken and that never accepts: a connect to it
// gets no answer, as to a host that is down.
class UnansweringHost {
public:
    UnansweringHost()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("no unanswering listener");
        }
        port_ = ntohs(address.sin_port);
    }
    ~UnansweringHost()
    {
        close(filler_);
        close(listener_);
    }
    UnansweringHost(const UnansweringHost&) = delete;
    UnansweringHost& operator=(const UnansweringHost&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

class WhileWaitingForACaller : public ::testing::TestWithParam<CallerWait> {};

TEST_P(WhileWaitingForACaller, OneSignalEndsTheDoor)
{
    DoorDirectory directory;
    UnansweringHost unanswering;
    std::string line = "pty";
    std::string waiting = "COM1 is /dev/pts/";
    if (GetParam().line == WaitingLine::Listen) {
        line = "listen:127.0.0.1:" + std::to_string(freeLoopbackPort());
        waiting = "COM1 is waiting for a caller";
    } else if (GetParam().line == WaitingLine::Connect) {
        line = "connect:127.0.0.1:" + std::to_string(unanswering.port());
        waiting = "COM1 is connecting to 127.0.0.1:" + std::to_string(unanswering.port());
    }
    DoorProcess door(directory, DoorOptions().with("QUENDRIX_COM1", line));
    ASSERT_TRUE(door.waitFor([&] { return door.stderrText().find(waiting) != std::string::npos; })) << door.stderrText();
    door.signal(GetParam().signo);
    EXPECT_EQ(door.waitExit(), 128 + GetParam().signo) << door.stderrText();
    // A connect comes before the console opens: there is nothing to put back.
    if (GetParam().line != WaitingLine::Connect) {
        EXPECT_TRUE(door.consoleRestored());
    }
}

INSTANTIATE_TEST_SUITE_P(EachLine, WhileWaitingForACaller,
                         ::testing::Values(CallerWait{"ListenSigterm", WaitingLine::Listen, SIGTERM},
                                           CallerWait{"ListenSigint", WaitingLine::Listen, SIGINT},
                                           CallerWait{"PtySigterm", WaitingLine::Pty, SIGTERM},
                                           CallerWait{"PtySigint", WaitingLine::Pty, SIGINT},
                                           CallerWait{"ConnectSigterm", WaitingLine::Connect, SIGTERM},
                                           CallerWait{"ConnectSigint", WaitingLine::Connect, SIGINT},
                                           CallerWait{"ListenSighup", WaitingLine::Listen, SIGHUP},
                                           CallerWait{"PtySighup", WaitingLine::Pty, SIGHUP},
                                           CallerWait{"ConnectSighup", WaitingLine::Connect, SIGHUP}),
                         [](const auto& test) { return std::string(test.param.name); });

// Past ulimit -f the page entry is refused whole: the door ends on its runtime error with the
// terminal put back, instead of being killed by SIGXFSZ with part of the entry in the log.
TEST(FileSizeLimit, APageEntryThatDoesNotFitIsTheDoorsRuntimeError)
{
    DoorDirectory directory;
    const std::string log(1000, '.');
    directory.write("PAGE.LOG", log);
    DoorProcess door(directory, DoorOptions().withFileSizeLimit(1050));
    ASSERT_TRUE(reachReasonPrompt(door)) << door.sysopScreen().dump();
    door.typeCaller("Help with the board\r");
    EXPECT_EQ(door.waitExit(), 101) << door.stderrText();
    EXPECT_EQ(directory.read("PAGE.LOG"), log);
    EXPECT_TRUE(door.sysopScreen().contains("Runtime error 101")) << door.sysopScreen().dump();
    EXPECT_EQ(door.stderrText(),
              "quendrix: Runtime error 101: PAGE.LOG: disk write error (the disk is full, or the file size limit is reached)\n");
    EXPECT_TRUE(door.consoleRestored());
}

// Random bytes with telnet commands mixed in: IAC followed by anything, negotiations,
// subnegotiations left open.
std::string randomFlood(uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(FLOOD_BYTES);
    while (bytes.size() < FLOOD_BYTES) {
        uint32_t pick = random() % 64;
        if (pick == 0) {
            bytes += "\xFF";
            bytes.push_back(static_cast<char>(0xF0 + random() % 16));
        } else if (pick == 1) {
            bytes += "\xFF\xFA";
            bytes.push_back(static_cast<char>(random() & 0xFF));
        } else {
            bytes.push_back(static_cast<char>(random() & 0xFF));
        }
    }
    return bytes;
}

class Flood : public ::testing::TestWithParam<WaitingState> {};

TEST_P(Flood, OfRandomBytesNeitherCrashesNorHangsTheDoorNorLeavesAProcess)
{
    DoorDirectory directory;
    // At the fastest speed, so the door takes in as much as it can.
    directory.writeControl({"BBSTYPE DOORSYS", "LOCKBAUD 115200"});
    DoorProcess door(directory, withShell(directory, CallerLine::Telnet));
    ASSERT_TRUE(GetParam().reach(directory, door)) << door.sysopScreen().dump();
    // A door that stops reading (it has ended, or its shell has the terminal) leaves the rest
    // unsent.
    size_t sent =
        door.sendCallerWire(randomFlood(static_cast<uint32_t>(std::hash<std::string>{}(GetParam().name))), Millis(20000));
    EXPECT_GT(sent, 0u);
    // The door takes the bytes at the line's speed; then the caller hangs up.
    door.settle(Millis(3000));
    door.hangUp();
    std::optional<int> status = door.waitExit(Millis(30000));
    ASSERT_TRUE(status.has_value()) << "the door hung\n" << door.sysopScreen().dump();
    EXPECT_EQ(status, 0) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryState, Flood, ::testing::ValuesIn(STATES),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Load, FiftyDoorsPageIntoOnePageLogAndEveryEntryIsIntact)
{
    constexpr int DOORS = 50;
    DoorDirectory shared;
    std::vector<std::unique_ptr<DoorDirectory>> directories;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int node = 1; node <= DOORS; ++node) {
        auto directory = std::make_unique<DoorDirectory>();
        directory->setConfig(17, "D:\\PAGE.LOG");
        directory->remove("PAGE.LOG");
        doors.push_back(std::make_unique<DoorProcess>(
            *directory, DoorOptions().withoutConsole().with("QUENDRIX_DRIVE_D", shared.path().string())));
        directories.push_back(std::move(directory));
    }
    for (auto& door : doors) {
        ASSERT_TRUE(door->waitFor([&] { return door->callerScreen().cursorRow() == 17 &&
                                               door->callerScreen().contains(fixture::PAGE_TITLE); },
                                  Millis(60000)));
    }
    for (int node = 1; node <= DOORS; ++node) doors[node - 1]->typeCaller("Reason of node " + std::to_string(node) + "\r");
    for (auto& door : doors) {
        // The reason is logged before the light starts; a key abandons the page.
        ASSERT_TRUE(door->waitFor([&] { return door->callerScreen().foreground(4, 17) == 10; }, Millis(60000)));
        door->typeCaller("x");
    }
    for (auto& door : doors) EXPECT_EQ(door->waitExit(Millis(60000)), 0);

    // 50 entries of six lines each, whole, in some order, and nothing else.
    std::string log = shared.read("PAGE.LOG");
    std::set<int> nodes;
    size_t at = 0;
    const std::string head = "\r\n\xDB\xB2\xB1\xB0 QUENDRIx - Version 1.0\r\nDate: ";
    while (at < log.size()) {
        ASSERT_EQ(log.compare(at, head.size(), head), 0) << "at " << at << ": " << log.substr(at, 80);
        at += head.size();
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        at = end + 2;
        ASSERT_EQ(log.compare(at, 6, "Time: "), 0);
        at = log.find("\r\n", at) + 2;
        const std::string who = "JANE bothered you about: \r\nReason of node ";
        ASSERT_EQ(log.compare(at, who.size(), who), 0) << log.substr(at, 80);
        at += who.size();
        end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        nodes.insert(std::stoi(log.substr(at, end - at)));
        at = end + 2;
    }
    EXPECT_EQ(nodes.size(), static_cast<size_t>(DOORS));
    EXPECT_EQ(*nodes.begin(), 1);
    EXPECT_EQ(*nodes.rbegin(), DOORS);
    EXPECT_TRUE(strayProcesses().empty());
}

}  // namespace
