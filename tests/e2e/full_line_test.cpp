// The sysop's hot keys and the time limit while a caller who stopped reading holds the door's
// output: a photo fills the caller's socket and the line, and the door waits to send the rest.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view SYSOP_CHAT_HEADER = " The SYSOP wants to chat with you.       [ESC] to exit.";

struct FullLineCase {
    const char* name;
    CallerLine caller;
    bool fossil;
};

void PrintTo(const FullLineCase& line, std::ostream* out) { *out << line.name; }

class FullLine : public ::testing::TestWithParam<FullLineCase> {
protected:
    // The door stuck in the photo, its line full, with the caller's time in minutes.
    bool reachAFullLine(int minutes = fixture::CALLER_MINUTES)
    {
        if (GetParam().fossil) {
            directory.writeControl({"SYSOPFIRST Taven", "SYSOPLAST Quista", "BBSTYPE DOORSYS", "STATUS ON", "FOSSIL"});
        }
        directory.writeDoorSys("COM1:", "38400", minutes);
        door = std::make_unique<DoorProcess>(
            directory, DoorOptions().on(GetParam().caller).withCallerReceiveBytes(STALLING_RECEIVE_BYTES));
        if (!reachAStalledPhoto(directory, *door)) return false;
        door->settle(Millis(500));  // the photo meets the full line
        return true;
    }
    // Within the wait's default, far short of the line's 60 s stall.
    void expectEndedPromptly()
    {
        EXPECT_EQ(door->waitExit(), 0) << door->sysopScreen().dump();
        EXPECT_TRUE(door->consoleRestored());
        EXPECT_FALSE(door->sysopScreen().contains(CARRIER_DROPPED));
    }

    DoorDirectory directory;
    std::unique_ptr<DoorProcess> door;
};

TEST_P(FullLine, F10EjectsTheCallerAtOnce)
{
    ASSERT_TRUE(reachAFullLine());
    door->typeSysop(sysop_key::F10);
    expectEndedPromptly();
}

// The photo is the chat's, which holds the time limit: the row shows it used up, and the
// sysop's F10 still ends the door at once.
TEST_P(FullLine, TheTimeLimitWaitsForTheChatsEnd)
{
    ASSERT_TRUE(reachAFullLine(5));
    door->typeSysop(sysop_key::F8);  // the five minutes taken: the next update finds none left
    ASSERT_TRUE(door->waitFor([&] { return cellsAt(door->sysopScreen(), 74, 25, 4) == "0:00"; }))
        << door->sysopScreen().dump();
    EXPECT_FALSE(door->waitExit(Millis(1000)).has_value());
    door->typeSysop(sysop_key::F10);
    expectEndedPromptly();
}

TEST_P(FullLine, F7ShowsOnTheStatusRow)
{
    ASSERT_TRUE(reachAFullLine());
    door->typeSysop(sysop_key::F7);
    EXPECT_TRUE(showsMinutes(*door, fixture::CALLER_MINUTES + 4)) << door->sysopScreen().dump();
    door->typeSysop(sysop_key::F10);
    expectEndedPromptly();
}

TEST_P(FullLine, F2OpensTheSysopChatForTheSysopToTypeAndLeave)
{
    ASSERT_TRUE(reachAFullLine());
    door->typeSysop(sysop_key::F2);
    ASSERT_TRUE(door->waitForSysop(SYSOP_CHAT_HEADER)) << door->sysopScreen().dump();
    door->typeSysop("hi");
    ASSERT_TRUE(door->waitFor([&] { return cellsAt(door->sysopScreen(), 1, 20, 3) == "\u00BBhi"; }))
        << door->sysopScreen().dump();
    door->typeSysopEscape();
    ASSERT_TRUE(door->waitFor([&] {
        return door->sysopScreen().rowText(19).empty() && door->sysopScreen().rowText(20).empty();
    })) << door->sysopScreen().dump();
    door->typeSysop(sysop_key::F10);
    expectEndedPromptly();
}

TEST_P(FullLine, ASigtermStillEndsTheDoor)
{
    ASSERT_TRUE(reachAFullLine());
    door->signal(SIGTERM);
    EXPECT_EQ(door->waitExit(), 128 + SIGTERM);
    EXPECT_TRUE(door->consoleRestored());
}

INSTANTIATE_TEST_SUITE_P(Lines, FullLine,
                         ::testing::Values(FullLineCase{"Raw", CallerLine::SocketFd, false},
                                           FullLineCase{"Telnet", CallerLine::Telnet, false},
                                           FullLineCase{"TelnetFossil", CallerLine::Telnet, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
