// How BBSes hand the door its caller: DOOR32.SYS with the caller's inherited socket, a drop
// file on a relative path, a port with no line behind it, and the command line's words.
#include <gtest/gtest.h>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view TELNET_NOP = "\xFF\xF1";

// A telnet call on the handle, as Mystic, Synchronet or ENiGMA write it.
std::string door32Sys(int handle)
{
    return dosLines({"2", std::to_string(handle), "115200", "Mystic BBS 1.12", "17", "Jane Doe", "Jdoe", "100",
                     "45", "1", "2"});
}

void useDoor32(DoorDirectory& directory, int handle)
{
    directory.remove("DOOR.SYS");
    directory.write("door32.sys", door32Sys(handle));
    directory.writeControl({"BBSTYPE DOOR32"});
}

// The reason typed, the page abandoned, the reason in the log as typed.
void pageAndAbandon(DoorProcess& door, const DoorDirectory& directory, std::string_view reason)
{
    ASSERT_TRUE(startPage(door, reason)) << door.callerScreen().dump() << door.sysopScreen().dump();
    door.typeCaller("x");
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
    EXPECT_NE(directory.read("PAGE.LOG").find("about: \r\n" + std::string(reason) + "\r\n"), std::string::npos)
        << directory.read("PAGE.LOG");
    EXPECT_TRUE(door.consoleRestored());
}

TEST(Door32, TheCallGoesOverTheInheritedTelnetSocket)
{
    DoorDirectory directory;
    useDoor32(directory, 3);
    DoorProcess door(directory, DoorOptions().on(CallerLine::Door32Telnet));
    ASSERT_TRUE(reachReasonPrompt(door)) << door.sysopScreen().dump() << door.stderrText();
    ASSERT_TRUE(door.waitFor([&] {
        return cellsAt(door.sysopScreen(), 1, 25, 8) == "JANE DOE" && door.sysopScreen().contains("Node 2") &&
               cellsAt(door.sysopScreen(), 74, 25, 3) == "44:";
    })) << door.sysopScreen().dump();
    // The door speaks telnet on it: a command of the caller's client is no part of the reason.
    door.sendCallerWire(TELNET_NOP);
    pageAndAbandon(door, directory, "Over the BBS socket");
}

TEST(Door32, AComOneSettingOverridesTheHandle)
{
    DoorDirectory directory;
    useDoor32(directory, 9);  // no such descriptor: the setting's line is used instead
    DoorProcess door(directory);  // QUENDRIX_COM1=fd:3, raw as every fd: line is unless told
    pageAndAbandon(door, directory, "Raw as set");
    EXPECT_EQ(door.callerBytes().find('\xFF'), std::string::npos);  // no telnet negotiation
}

// A start-up that cannot go on as set up: its line on the sysop's screen, exit code 1, and
// nothing sent to a caller.
void expectSetupError(DoorProcess& door, std::string_view message)
{
    EXPECT_EQ(door.waitExit(), 1) << door.sysopScreen().dump();
    EXPECT_TRUE(door.sysopScreen().contains("ERROR: " + std::string(message))) << door.sysopScreen().dump();
    EXPECT_EQ(door.callerBytes(), "");
    EXPECT_TRUE(door.consoleRestored());
}

TEST(Door32, AHandleThatIsNoOpenDescriptorIsAStartUpError)
{
    DoorDirectory directory;
    useDoor32(directory, 9);
    DoorProcess door(directory, DoorOptions().on(CallerLine::Door32Telnet));
    expectSetupError(door, "DOOR32.SYS handle 9: descriptor 9 is not open");
}

TEST(NoLine, ADoorSysPortWithoutItsSettingEndsTheStart)
{
    DoorDirectory directory;
    directory.writeDoorSys("COM2:");
    DoorProcess door(directory);  // only QUENDRIX_COM1
    expectSetupError(door, "COM2 has no line: set QUENDRIX_COM2");
}

TEST(NoLine, NoLineSettingAtAllEndsTheStart)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(CallerLine::Door32Telnet));  // no QUENDRIX_COMn
    expectSetupError(door, "COM1 has no line: set QUENDRIX_COM1");
}

class RelativeDropPaths : public ::testing::TestWithParam<const char*> {};

// The door directory is drive C and the door's current directory: ".." at its root stays there.
TEST_P(RelativeDropPaths, FindTheDropFileAsDosWould)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    directory.writeDoorSys();
    directory.write("NODE7/DOOR.SYS", directory.read("DOOR.SYS"));
    directory.remove("DOOR.SYS");
    directory.write("SUB/.keep", "");
    DoorProcess door(directory, DoorOptions().withArguments({GetParam()}));
    pageAndAbandon(door, directory, "Found in NODE7");
}

INSTANTIATE_TEST_SUITE_P(Each, RelativeDropPaths, ::testing::Values("/P..\\NODE7", "/Psub\\..\\..\\NODE7", "/PC:\\NODE7"),
                         [](const auto& test) {
                             switch (test.index) {
                             case 0: return std::string("UpFromTheRoot");
                             case 1: return std::string("DownAndUpPastTheRoot");
                             default: return std::string("FromTheDrive");
                             }
                         });

TEST(CommandLine, ATabIsPartOfAWord)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().withArguments({"/N3\t/L"}));
    ASSERT_TRUE(reachReasonPrompt(door)) << door.sysopScreen().dump();  // the caller's call, no local logon
    EXPECT_TRUE(door.waitFor([&] { return door.sysopScreen().contains("Node 1"); })) << door.sysopScreen().dump();
    EXPECT_FALSE(door.sysopScreen().contains("Local Logon"));
    pageAndAbandon(door, directory, "One word");
}

}  // namespace
