// How BBSes hand the door its caller: DOOR32.SYS with the caller's inherited socket, a drop
// file on a relative path, a port with no line behind it, and the command line's words.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view TELNET_NOP = "\xFF\xF1";

// A call of the comm type on the handle, as Mystic, Synchronet or ENiGMA write it.
std::string door32Sys(std::string_view handle, std::string_view commType = "2")
{
    return dosLines({commType, handle, "115200", "Mystic BBS 1.12", "17", "Jane Doe", "Jdoe", "100", "45", "1", "2"});
}

void useDoor32(DoorDirectory& directory, int handle)
{
    directory.remove("DOOR.SYS");
    directory.write("door32.sys", door32Sys(std::to_string(handle)));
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

// Handles that are no caller's, with no QUENDRIX_COM1 and the caller's socket on descriptor 3:
// each ends the start with exit code 1 and one line that names it, and the caller gets nothing.
struct RefusedHandle {
    const char* name;
    std::string contents;  // door32.sys
    std::string said;      // the line on stderr, after "quendrix: ERROR: "
};

void PrintTo(const RefusedHandle& handle, std::ostream* out) { *out << handle.name; }

constexpr int OPEN_FILE_FD = 7;

const RefusedHandle REFUSED_HANDLES[] = {
    {"StandardInput", door32Sys("0"),
     "DOOR32.SYS handle 0: descriptor 0 is the door's standard input: for a caller on stdin and stdout set "
     "QUENDRIX_COM1=stdio"},
    {"StandardOutput", door32Sys("1"),
     "DOOR32.SYS handle 1: descriptor 1 is the door's standard output: for a caller on stdin and stdout set "
     "QUENDRIX_COM1=stdio"},
    {"StandardError", door32Sys("2"),
     "DOOR32.SYS handle 2: descriptor 2 is the door's standard error: for a caller on stdin and stdout set "
     "QUENDRIX_COM1=stdio"},
    // The signal handlers' pipe takes the lowest descriptors free after the caller's socket.
    {"TheDoorsOwnPipeRead", door32Sys("4"), "DOOR32.SYS handle 4: descriptor 4 was not open when the door started"},
    {"TheDoorsOwnPipeWrite", door32Sys("5"), "DOOR32.SYS handle 5: descriptor 5 was not open when the door started"},
    {"Closed", door32Sys("9"), "DOOR32.SYS handle 9: descriptor 9 was not open when the door started"},
    {"AFile", door32Sys(std::to_string(OPEN_FILE_FD)),
     "DOOR32.SYS handle 7: descriptor 7 is a file, not a caller's socket or terminal"},
    {"Letters", door32Sys("abc"),
     "DOOR32.SYS line 2 (comm or socket handle) is \"abc\", not a 32-bit whole number"},
    {"Empty", door32Sys(""), "DOOR32.SYS line 2 (comm or socket handle) is \"\", not a 32-bit whole number"},
    {"TrailingLetter", door32Sys("5x"),
     "DOOR32.SYS line 2 (comm or socket handle) is \"5x\", not a 32-bit whole number"},
    // 2^32 + 3 would wrap round to the caller's socket.
    {"PastThirtyTwoBits", door32Sys("4294967299"),
     "DOOR32.SYS line 2 (comm or socket handle) is \"4294967299\", not a 32-bit whole number"},
    // ENiGMA's, which hands no descriptor over.
    {"NoHandle", door32Sys("-1"),
     "DOOR32.SYS hands the door no caller's descriptor (handle -1): set QUENDRIX_COM1=stdio when the BBS puts "
     "the caller on stdin and stdout, or QUENDRIX_COM1=connect:HOST:PORT when it waits for the door to connect "
     "back"},
    {"TooFewLines", dosLines({"2", "3", "115200", "Mystic BBS 1.12", "17"}),
     "DOOR32.SYS line 6 is missing: the file has 5 of the 11 lines of a DOOR32.SYS"},
};

class Door32Handles : public ::testing::TestWithParam<RefusedHandle> {};

TEST_P(Door32Handles, ThatAreNoCallersEndTheStartWithExitCodeOne)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    directory.write("door32.sys", GetParam().contents);
    directory.writeControl({"BBSTYPE DOOR32"});
    directory.write("NOTES.TXT", "a file the BBS left open");
    DoorOptions options = DoorOptions().on(CallerLine::Door32Telnet);
    DoorProcess door(directory, options.withOpenFile(OPEN_FILE_FD, directory.path() / "NOTES.TXT"));
    EXPECT_EQ(door.waitExit(), 1) << door.sysopScreen().dump();
    EXPECT_EQ(door.stderrText(), "quendrix: ERROR: " + GetParam().said + "\n");
    EXPECT_TRUE(door.sysopScreen().contains("ERROR: " + GetParam().said.substr(0, 40))) << door.sysopScreen().dump();
    EXPECT_EQ(door.callerBytes(), "");
    EXPECT_TRUE(door.consoleRestored());
}

INSTANTIATE_TEST_SUITE_P(Each, Door32Handles, ::testing::ValuesIn(REFUSED_HANDLES),
                         [](const auto& test) { return std::string(test.param.name); });

constexpr std::string_view RELAYED_NOTE =
    "quendrix: DOOR32.SYS says local (comm type 0), and COM1 has a line: the BBS relays its caller on "
    "QUENDRIX_COM1, so the call is remote there\n";

// Synchronet with Intercept I/O: a local call with no handle, and the caller relayed on the
// line the sysop gave COM1.
TEST(Door32, ALocalCallWithNoHandleIsTheCallerRelayedOnComOnesLine)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    directory.write("door32.sys", door32Sys("-1", "0"));
    directory.writeControl({"BBSTYPE DOOR32"});
    DoorProcess door(directory);  // QUENDRIX_COM1=fd:3
    ASSERT_TRUE(reachReasonPrompt(door)) << door.callerScreen().dump() << door.stderrText();
    pageAndAbandon(door, directory, "Relayed by the BBS");
    EXPECT_EQ(door.stderrText(), RELAYED_NOTE);
}

TEST(Door32, ALocalCallWithNoLineSetStaysLocal)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    directory.write("door32.sys", door32Sys("-1", "0"));
    directory.writeControl({"BBSTYPE DOOR32"});
    DoorProcess door(directory, DoorOptions().on(CallerLine::None));
    ASSERT_TRUE(door.waitFor([&] {
        return door.sysopScreen().contains(fixture::PAGE_TITLE) && door.sysopScreen().cursorRow() == 17;
    })) << door.sysopScreen().dump();
    door.typeSysop("Testing locally\r");
    ASSERT_TRUE(door.waitForSysop(PAGING)) << door.sysopScreen().dump();
    EXPECT_NE(directory.read("PAGE.LOG").find("JANE bothered you about: \r\nTesting locally\r\n"), std::string::npos);
    door.signal(SIGTERM);
    EXPECT_EQ(door.waitExit(), 128 + SIGTERM);
    EXPECT_EQ(door.stderrText(), "");
}

constexpr std::string_view LOCAL_BESIDE_A_LINE =
    "The drop file makes this a local call (no port), and QUENDRIX_COM1 is set: a caller on that line gets nothing "
    "from the door";

// A drop file that makes the call local beside a caller's line: the caller there would wait
// in silence, so the log says so, at once: a local call waits for a sysop who may not come.
TEST(NoLine, ALocalDropFileBesideACallersLineIsSaidWhileTheCallWaits)
{
    for (bool logFile : {false, true}) {
        SCOPED_TRACE(logFile ? "QUENDRIX_LOG" : "stderr");
        DoorDirectory directory;
        directory.writeDoorSys("COM0:");
        DoorOptions options;  // QUENDRIX_COM1=fd:3
        if (logFile) options.with("QUENDRIX_LOG", (directory.path() / "door.log").string());
        DoorProcess door(directory, options);
        auto said = [&] { return logFile ? directory.read("door.log") : door.stderrText(); };
        ASSERT_TRUE(door.waitFor([&] {
            return door.sysopScreen().contains(fixture::PAGE_TITLE) && door.sysopScreen().cursorRow() == 17;
        })) << door.sysopScreen().dump();
        EXPECT_NE(said().find(LOCAL_BESIDE_A_LINE), std::string::npos) << said();
        door.signal(SIGTERM);
        EXPECT_EQ(door.waitExit(), 128 + SIGTERM);
        EXPECT_EQ(door.callerBytes(), "");
        if (logFile) {
            EXPECT_EQ(door.stderrText(), "");
            EXPECT_TRUE(said().ends_with("]: " + std::string(LOCAL_BESIDE_A_LINE) + "\n")) << said();
        } else {
            EXPECT_EQ(said(), "quendrix: " + std::string(LOCAL_BESIDE_A_LINE) + "\n");
        }
    }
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
