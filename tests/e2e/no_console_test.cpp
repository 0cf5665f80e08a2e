// A door with no console at all (QUENDRIX_CONSOLE=none), as a BBS starts one in the background:
// a local call, whose keys only a console could give, ends at once with a line for the log; a
// caller's call runs as ever.
#include <gtest/gtest.h>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view NO_CONSOLE_LINE =
    "quendrix: QUENDRIX_CONSOLE=none: a local call (/L, or BBSTYPE or the drop file says local) waits for "
    "the sysop's keys, and there is no console to type them on; set QUENDRIX_CONSOLE=socket and answer with "
    "quendrix attach, or start the door with a caller's drop file\n";
constexpr std::string_view LOCAL_BESIDE_A_LINE =
    "quendrix: The drop file makes this a local call (no port), and QUENDRIX_COM1 is set: a caller on that line "
    "gets nothing from the door\n";
// Well short of the default wait: a door that waits for a key nobody can type never ends.
constexpr Millis SOON{3000};

struct LocalCall {
    const char* name;
    CallerLine caller;
    bool slashL;                // else an empty control file: its BBS type is the local logon
    bool localDropFile = false;  // DOOR.SYS on COM0: names the caller, so the reason prompt waits
};

void PrintTo(const LocalCall& call, std::ostream* out) { *out << call.name; }

class LocalCallWithoutConsole : public ::testing::TestWithParam<LocalCall> {};

TEST_P(LocalCallWithoutConsole, EndsAtOnceWithExitCode1AndSaysWhy)
{
    DoorDirectory directory;
    DoorOptions options = DoorOptions().withoutConsole().on(GetParam().caller);
    if (GetParam().slashL) options.withArguments({"/L"});
    else if (GetParam().localDropFile) directory.writeDoorSys("COM0:");
    else directory.writeControl({});
    DoorProcess door(directory, options);
    EXPECT_EQ(door.waitExit(SOON), 1) << door.stderrText();
    // A local drop file beside a caller's line says so first: that caller gets nothing.
    const std::string besideALine = GetParam().localDropFile ? std::string(LOCAL_BESIDE_A_LINE) : "";
    EXPECT_EQ(door.stderrText(), besideALine + std::string(NO_CONSOLE_LINE));
    EXPECT_EQ(door.callerBytes(), "") << "the line was never the call's";
    EXPECT_EQ(directory.read("PAGE.LOG"), "") << "no page was made";
}

INSTANTIATE_TEST_SUITE_P(
    NoConsole, LocalCallWithoutConsole,
    ::testing::Values(LocalCall{"SlashLWithNoLine", CallerLine::None, true},
                      LocalCall{"SlashLWithACallerSocket", CallerLine::SocketFd, true},
                      LocalCall{"EmptyControlFileOnStdio", CallerLine::Stdio, false},
                      LocalCall{"EmptyControlFileOnASocket", CallerLine::SocketFd, false},
                      LocalCall{"LocalDropFile", CallerLine::SocketFd, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

class CallerWithoutConsole : public ::testing::TestWithParam<CallerDriver> {};

// The start before the port opens waits for no key: the caller's call runs through to its end.
TEST_P(CallerWithoutConsole, RunsTheWholeCallWithTheSysopAway)
{
    DoorDirectory directory;
    directory.writeControl({"SYSOPFIRST Taven", "SYSOPLAST Quista", "BBSNAME Test Board", "BBSTYPE DOORSYS",
                            "STATUS ON",
                            GetParam().control});
    DoorProcess door(directory, DoorOptions().withoutConsole());
    ASSERT_TRUE(door.waitFor([&] {
        return door.callerScreen().contains(fixture::PAGE_TITLE) && door.callerScreen().cursorRow() == 17 &&
               door.callerScreen().cursorColumn() == 4;
    })) << door.callerScreen().dump() << door.stderrText();
    door.typeCaller("Anybody home\r");
    ASSERT_TRUE(door.waitForCaller("Anybody home")) << door.callerScreen().dump();
    // Nobody answers: the light runs its row, then the sign-off clears the caller's screen.
    EXPECT_EQ(door.waitExit(Millis(74 * 200) + WAIT_DEFAULT), 0) << door.stderrText();
    EXPECT_EQ(door.stderrText(), "");
    EXPECT_NE(door.callerBytes().find("\x1b[2J", door.callerBytes().find("Anybody home")), std::string::npos);
    EXPECT_NE(directory.read("PAGE.LOG").find("JANE bothered you about: \r\nAnybody home\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(NoConsole, CallerWithoutConsole,
                         ::testing::ValuesIn(CALLER_DRIVERS),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
