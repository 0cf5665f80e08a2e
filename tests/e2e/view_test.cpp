// The sysop's terminal as it behaves in real life: a TERM that names no terminal, a window
// resized while the door waits, and a terminal that goes away under the door.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view TOO_SMALL = "QUENDRIx needs 80 x 26; this terminal is 80 x 24.";

struct TermCase {
    const char* name;
    const char* term;  // nullptr: TERM not set
};

class UnknownTerminal : public ::testing::TestWithParam<TermCase> {};

TEST_P(UnknownTerminal, EndsWithOneLineAndExitCodeOneBeforeTheCallerIsAnswered)
{
    DoorDirectory directory;
    directory.writeDoorSys();
    DoorOptions options;
    if (GetParam().term != nullptr) options.with("TERM", GetParam().term);
    else options.without("TERM");
    DoorProcess door(directory, options);
    EXPECT_EQ(door.waitExit(), 1) << door.stderrText();
    const std::string said = door.stderrText();
    EXPECT_NE(said.find("the terminal type is unknown"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(door.callerBytes(), "") << "the caller was never answered";
}

INSTANTIATE_TEST_SUITE_P(Console, UnknownTerminal,
                         ::testing::Values(TermCase{"Unset", nullptr}, TermCase{"Empty", ""},
                                           TermCase{"NamingNoTerminal", "no-such-terminal"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Resize, TheViewRedrawsAtOnceWithoutWaitingForAKey)
{
    DoorDirectory directory;
    directory.writeDoorSys();
    DoorProcess door(directory, DoorOptions().withConsoleRows(24).withControllingConsole());
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().contains(fixture::PAGE_TITLE); }));
    ASSERT_TRUE(door.waitForSysop(TOO_SMALL)) << door.sysopScreen().dump();

    door.resizeConsole(80, 26);
    ASSERT_TRUE(door.waitForSysop(fixture::PAGE_TITLE)) << "redrawn without a key\n" << door.sysopScreen().dump();
    EXPECT_FALSE(door.sysopScreen().contains(TOO_SMALL));

    door.resizeConsole(80, 24);
    EXPECT_TRUE(door.waitForSysop(TOO_SMALL)) << door.sysopScreen().dump();
    door.hangUp();
    EXPECT_EQ(door.waitExit(), 0);
}

TEST(ConsoleHangsUp, TheDoorLetsItsTerminalGoAndTheCallGoesOn)
{
    DoorDirectory directory;
    directory.writeDoorSys();
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door));
    ASSERT_TRUE(door.holdsConsole());

    door.hangUpConsole();
    EXPECT_TRUE(door.waitFor([&] { return !door.holdsConsole(); })) << "a terminal that has gone is closed";
    door.typeCaller("Help with the board\r");
    EXPECT_TRUE(door.waitFor([&] { return door.callerScreen().foreground(5, 17) == 10; }))
        << "the page's light runs\n" << door.callerScreen().dump();
    door.hangUp();
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
}

TEST(ConsoleHangsUp, ALocalLogonWithNoConsoleLeftEndsTheDoor)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(CallerLine::None).withArguments({"/L"}));
    ASSERT_TRUE(door.waitForSysop("Please enter your name below")) << door.sysopScreen().dump();

    door.hangUpConsole();
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
}

struct ControllingHangup {
    const char* name;
    bool consoleGoes;         // the terminal hangs up; else only a SIGHUP comes, as a BBS sends it
    bool afterTheViewLetsGo;  // the shell's SIGHUP comes once the door has closed the terminal
};

void PrintTo(const ControllingHangup& hangup, std::ostream* out) { *out << hangup.name; }

class ControllingConsoleHangsUp : public ::testing::TestWithParam<ControllingHangup> {};

// As a sysop runs the door from his shell and closes its window: the kernel's SIGHUP and the
// shell's come with the terminal's end, and the call goes on; a SIGHUP alone drops the carrier.
TEST_P(ControllingConsoleHangsUp, TheCallGoesOnUnlessTheTerminalIsFine)
{
    DoorDirectory directory;
    directory.writeDoorSys();
    DoorProcess door(directory, DoorOptions().withControllingConsole());
    ASSERT_TRUE(reachReasonPrompt(door)) << door.callerScreen().dump();

    if (GetParam().consoleGoes) door.hangUpConsole();
    if (GetParam().afterTheViewLetsGo) {
        ASSERT_TRUE(door.waitFor([&] { return !door.holdsConsole(); })) << "a terminal that has gone is closed";
    }
    door.signalGroup(SIGHUP);
    if (!GetParam().consoleGoes) {
        EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
        EXPECT_TRUE(door.sysopScreen().contains(CARRIER_DROPPED)) << door.sysopScreen().dump();
        return;
    }
    EXPECT_TRUE(door.waitFor([&] { return !door.holdsConsole(); })) << "a terminal that has gone is closed";
    door.typeCaller("Help with the board\r");
    EXPECT_TRUE(door.waitForCaller("Help with the board")) << door.callerScreen().dump();
    EXPECT_TRUE(door.waitFor([&] { return door.callerScreen().foreground(5, 17) == 10; }))
        << "the page's light runs\n" << door.callerScreen().dump();
    EXPECT_FALSE(door.waitExit(Millis(0)).has_value()) << "the call goes on " << door.stderrText();
    door.hangUp();
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
}

INSTANTIATE_TEST_SUITE_P(ConsoleHangsUp, ControllingConsoleHangsUp,
                         ::testing::Values(ControllingHangup{"WithTheShellsSighupAtOnce", true, false},
                                           ControllingHangup{"WithTheShellsSighupLater", true, true},
                                           ControllingHangup{"SighupAloneDropsTheCarrier", false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A door whose prompt nobody is left to answer ends at once, not at the default wait's end.
constexpr Millis SOON{3000};

struct LocalLogonLoss {
    const char* name;
    bool localDropFile;       // DOOR.SYS on COM0: (a local call) instead of /L
    bool controllingConsole;  // as a sysop runs it from his ssh session: its end is a SIGHUP too
    void (*lose)(DoorProcess&);
    std::vector<int> exitStatuses;  // any of these
};

void PrintTo(const LocalLogonLoss& loss, std::ostream* out) { *out << loss.name; }

class LocalLogonWithALine : public ::testing::TestWithParam<LocalLogonLoss> {};

// QUENDRIX_COM1 names the caller's socket, as a BBS's environment does, but a local call opens
// no port.
TEST_P(LocalLogonWithALine, EndsWhenNobodyIsLeftToAnswerIt)
{
    DoorDirectory directory;
    DoorOptions options;
    if (GetParam().localDropFile) directory.writeDoorSys("COM0:");
    else options.withArguments({"/L"});
    if (GetParam().controllingConsole) options.withControllingConsole();
    DoorProcess door(directory, options);
    ASSERT_TRUE(door.waitForSysop(GetParam().localDropFile ? fixture::PAGE_TITLE : "Please enter your name below"))
        << door.sysopScreen().dump();

    GetParam().lose(door);
    const std::optional<int> status = door.waitExit(SOON);
    ASSERT_TRUE(status.has_value()) << "the door still waits for a name";
    EXPECT_NE(std::find(GetParam().exitStatuses.begin(), GetParam().exitStatuses.end(), *status),
              GetParam().exitStatuses.end())
        << *status << " " << door.stderrText();
    EXPECT_EQ(door.callerBytes(), "") << "the line was never the call's";
}

// A SIGHUP and the terminal's end come together from a controlling terminal: whichever the
// door sees first ends it, as without a line.
INSTANTIATE_TEST_SUITE_P(
    ConsoleHangsUp, LocalLogonWithALine,
    ::testing::Values(
        LocalLogonLoss{"TerminalGoes", false, false, [](DoorProcess& door) { door.hangUpConsole(); }, {0}},
        LocalLogonLoss{"Hangup", false, false, [](DoorProcess& door) { door.signal(SIGHUP); }, {128 + SIGHUP}},
        LocalLogonLoss{"ControllingTerminalGoes", false, true, [](DoorProcess& door) { door.hangUpConsole(); },
                       {0, 128 + SIGHUP}},
        LocalLogonLoss{"TerminalGoesInALocalCall", true, false, [](DoorProcess& door) { door.hangUpConsole(); },
                       {0}}),
    [](const auto& test) { return std::string(test.param.name); });

class ConsoleHangsUpInChat : public ::testing::TestWithParam<CallerDriver> {};

// The door opened the caller's port, through either driver: the chat goes on without a view.
TEST_P(ConsoleHangsUpInChat, TheCallerChatsOnAndEndsTheCall)
{
    DoorDirectory directory;
    directory.writeControl({"BBSTYPE DOORSYS", GetParam().control});
    directory.setConfig(23, "YES");  // the caller may /quit
    DoorProcess door(directory);
    ASSERT_TRUE(reachChat(door, "\r")) << door.callerScreen().dump();

    door.hangUpConsole();
    ASSERT_TRUE(door.waitFor([&] { return !door.holdsConsole(); })) << "a terminal that has gone is closed";
    door.typeCaller("still here");
    EXPECT_TRUE(door.waitFor([&] { return door.callerScreen().contains("still here"); }))
        << door.callerScreen().dump();
    EXPECT_FALSE(door.waitExit(Millis(0)).has_value()) << "the call goes on";
    door.typeCaller("\r/quit\r");
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleHangsUpInChat,
                         ::testing::ValuesIn(CALLER_DRIVERS),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
