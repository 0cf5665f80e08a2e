// The sysop's terminal as it behaves in real life: a TERM that names no terminal, a window
// resized while the door waits, and a terminal that goes away under the door.
#include <gtest/gtest.h>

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

}  // namespace
