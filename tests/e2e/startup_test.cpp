// Starting the door as BBSes do: every BBS type's drop file, every kind of line, the local
// logon, the FOSSIL left open, a locked speed, and the start-up and file errors.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "tests/e2e/door_steps.h"
#include "tests/e2e/drop_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// The caller gives a reason and abandons the page: the shortest whole run.
void abandonThePage(DoorProcess& door, std::string_view reason)
{
    ASSERT_TRUE(startPage(door, reason)) << door.callerScreen().dump() << door.sysopScreen().dump();
    EXPECT_TRUE(door.waitForCaller(reason)) << door.callerScreen().dump();
    door.typeCaller("x");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(door.consoleRestored());
}

class BbsTypes : public ::testing::TestWithParam<DropFileCase> {};

TEST_P(BbsTypes, StartTheCallFromTheirDropFile)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    directory.write(GetParam().fileName, GetParam().contents);
    directory.writeControl({"BBSTYPE " + std::string(GetParam().bbsType), GetParam().needsComPort ? "COMPORT 1" : ""});
    DoorProcess door(directory);
    ASSERT_TRUE(reachReasonPrompt(door)) << door.sysopScreen().dump();
    // The caller's name and minutes come from the drop file.
    ASSERT_TRUE(door.waitFor([&] {
        return cellsAt(door.sysopScreen(), 1, 25, 8) == "JANE DOE" && cellsAt(door.sysopScreen(), 74, 25, 3) == "44:";
    })) << door.sysopScreen().dump();
    abandonThePage(door, "Drop file test");
    EXPECT_NE(directory.read("PAGE.LOG").find("JANE bothered you about: \r\nDrop file test\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryBbsType, BbsTypes, ::testing::ValuesIn(dropFileCases()),
                         [](const auto& test) { return "Bbs" + std::string(test.param.bbsType); });


class Lines : public ::testing::TestWithParam<CallerLine> {};

TEST_P(Lines, CarryAWholeShortCall)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().on(GetParam()));
    abandonThePage(door, "Over this line");
    EXPECT_NE(directory.read("PAGE.LOG").find("about: \r\nOver this line\r\n"), std::string::npos);
    // Nothing of the line protocol reaches the caller's screen.
    EXPECT_EQ(door.callerBytes().find('\xFF'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Lines, ::testing::Values(CallerLine::Stdio, CallerLine::Telnet, CallerLine::SerialPty),
                         [](const auto& test) {
                             switch (test.param) {
                             case CallerLine::Stdio: return std::string("Stdio");
                             case CallerLine::Telnet: return std::string("ListenTelnet");
                             default: return std::string("SerialPty");
                             }
                         });

struct StartupError {
    const char* name;
    void (*breakDoor)(DoorDirectory&);
    std::string_view message;
    std::string_view logged = {};  // the line on stderr, when it says more than the screen
};

void PrintTo(const StartupError& error, std::ostream* out) { *out << error.name; }

const StartupError STARTUP_ERRORS[] = {
    {"NoControlFile", [](DoorDirectory& d) { d.remove("QUENDRIX.CTL"); },
     "ERROR: Configuration file, QUENDRIX.CTL, is missing!"},
    {"BadBbsType", [](DoorDirectory& d) { d.writeControl({"SYSOPFIRST Taven", "BBSTYPE NOSUCH"}); },
     "ERROR: Invalid parameter", "ERROR: Invalid parameter: QUENDRIX.CTL: BBSTYPE NOSUCH"},
    {"BadStatus", [](DoorDirectory& d) { d.writeControl({"BBSTYPE DOORSYS", "STATUS MAYBE"}); }, "ERROR: Invalid parameter",
     "ERROR: Invalid parameter: QUENDRIX.CTL: STATUS MAYBE"},
    {"MissingDropFile", [](DoorDirectory& d) { d.remove("DOOR.SYS"); }, "ERROR: Cannot load DOOR.SYS",
     "ERROR: Cannot load DOOR.SYS: looked for DOOR_DIR/DOOR.SYS"},
};

// A logged line with DOOR_DIR standing for the door directory's Linux path.
std::string inDoorDirectory(std::string_view logged, const DoorDirectory& directory)
{
    std::string line(logged);
    if (size_t at = line.find("DOOR_DIR"); at != std::string::npos) line.replace(at, 8, directory.path().string());
    return line;
}

class StartupErrors : public ::testing::TestWithParam<StartupError> {};

TEST_P(StartupErrors, ShowTheirMessageLocallyAndEndWithExitCodeZero)
{
    DoorDirectory directory;
    GetParam().breakDoor(directory);
    Clock::time_point start = Clock::now();
    DoorProcess door(directory);
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
    EXPECT_GE(Clock::now() - start, Millis(2000));
    EXPECT_TRUE(door.sysopScreen().contains(GetParam().message)) << door.sysopScreen().dump();
    EXPECT_GE(door.sysopScreen().bells(), 1);
    // The port was never opened: the caller received nothing.
    EXPECT_EQ(door.callerBytes(), "");
    EXPECT_TRUE(door.consoleRestored());
    // Once the screen has gone, the BBS's log and the sysop's shell still say why.
    const std::string_view logged = GetParam().logged.empty() ? GetParam().message : GetParam().logged;
    EXPECT_EQ(door.stderrText(), "quendrix: " + inDoorDirectory(logged, directory) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Each, StartupErrors, ::testing::ValuesIn(STARTUP_ERRORS),
                         [](const auto& test) { return std::string(test.param.name); });

// With a listen: line, every start-up error ends the door before the line answers: its line
// on stderr and nothing else (no "waiting for a caller"), its exit code, and a caller who
// tries meanwhile is refused, not taken in to be dropped without a word.
struct ErrorBeforeTheAnswer {
    const char* name;
    void (*breakDoor)(DoorDirectory&);
    std::string_view logged;
    int exitCode;
};

void PrintTo(const ErrorBeforeTheAnswer& error, std::ostream* out) { *out << error.name; }

const ErrorBeforeTheAnswer ERRORS_BEFORE_THE_ANSWER[] = {
    {"NoControlFile", [](DoorDirectory& d) { d.remove("QUENDRIX.CTL"); },
     "ERROR: Configuration file, QUENDRIX.CTL, is missing!", 0},
    {"BadBbsType", [](DoorDirectory& d) { d.writeControl({"BBSTYPE NOSUCH"}); },
     "ERROR: Invalid parameter: QUENDRIX.CTL: BBSTYPE NOSUCH", 0},
    {"MissingDropFile", [](DoorDirectory& d) { d.remove("DOOR.SYS"); },
     "ERROR: Cannot load DOOR.SYS: looked for DOOR_DIR/DOOR.SYS", 0},
    {"APortWithNoLine", [](DoorDirectory& d) { d.writeDoorSys("COM2:"); }, "ERROR: COM2 has no line: set QUENDRIX_COM2",
     1},
    {"ABrokenDoor32Sys",
     [](DoorDirectory& d) {
         d.remove("DOOR.SYS");
         d.write("DOOR32.SYS", dosLines({"2", "-1", "38400"}));
         d.writeControl({"BBSTYPE DOOR32"});
     },
     "ERROR: DOOR32.SYS line 4 is missing: the file has 3 of the 11 lines of a DOOR32.SYS", 1},
};

// A connect to the loopback port is taken.
bool connectsTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
}

class ErrorsBeforeTheAnswer : public ::testing::TestWithParam<ErrorBeforeTheAnswer> {};

TEST_P(ErrorsBeforeTheAnswer, EndTheDoorWithNoCallerTakenIn)
{
    DoorDirectory directory;
    GetParam().breakDoor(directory);
    const int port = freeLoopbackPort();
    DoorProcess door(directory, DoorOptions().with("QUENDRIX_COM1", "listen:127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(door.waitForSysop("ERROR: ")) << door.sysopScreen().dump() << door.stderrText();
    EXPECT_FALSE(connectsTo(port));
    EXPECT_EQ(door.waitExit(), GetParam().exitCode) << door.stderrText();
    EXPECT_EQ(door.stderrText(), "quendrix: " + inDoorDirectory(GetParam().logged, directory) + "\n");
    EXPECT_TRUE(door.consoleRestored());
}

INSTANTIATE_TEST_SUITE_P(Each, ErrorsBeforeTheAnswer, ::testing::ValuesIn(ERRORS_BEFORE_THE_ANSWER),
                         [](const auto& test) { return std::string(test.param.name); });

struct MissingFile {
    const char* name;
    std::string file;
    bool afterReason;  // the page log is opened only once the reason is typed
};

void PrintTo(const MissingFile& missing, std::ostream* out) { *out << missing.name; }

class MissingFiles : public ::testing::TestWithParam<MissingFile> {};

TEST_P(MissingFiles, EndTheDoorWithTheDosErrorTwo)
{
    DoorDirectory directory;
    directory.remove(GetParam().file);
    DoorProcess door(directory);
    if (GetParam().afterReason) {
        ASSERT_TRUE(reachReasonPrompt(door));
        door.typeCaller("Anyone home\r");
    }
    EXPECT_EQ(door.waitExit(), 2) << door.stderrText();
    EXPECT_TRUE(door.sysopScreen().contains("Runtime error 2")) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
    // A page log that is missing is said at start-up too, before the caller is asked.
    const std::string atStart = GetParam().afterReason ? "quendrix: " + GetParam().file +
                                                              ", the page log, cannot be appended to: file not found; "
                                                              "its append will end the door with Runtime error 2\n"
                                                        : "";
    EXPECT_EQ(door.stderrText(), atStart + "quendrix: Runtime error 2: " + GetParam().file + ": file not found\n");
}

INSTANTIATE_TEST_SUITE_P(Each, MissingFiles,
                         ::testing::Values(MissingFile{"Configuration", "QUENDRIX.CFG", false},
                                           MissingFile{"Taglines", "TAGLINES.TXT", false},
                                           MissingFile{"PageLog", "PAGE.LOG", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A door without a console, as a BBS starts it in the background: the error is on stderr.
TEST(InTheBackground, AStartUpErrorIsWrittenOnStderr)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    DoorProcess door(directory, DoorOptions().withoutConsole());
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_EQ(door.stderrText(),
              "quendrix: ERROR: Cannot load DOOR.SYS: looked for " + (directory.path() / "DOOR.SYS").string() + "\n");
}

// A BBS that gives the door one socket for stdin, stdout and stderr: the error line must not
// reach the caller, whose terminal would show it.
TEST(OnAStdioLine, TheErrorLineIsKeptFromTheCaller)
{
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    DoorProcess door(directory, DoorOptions().on(CallerLine::Stdio).withStderrOnTheLine());
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(door.sysopScreen().contains("ERROR: Cannot load DOOR.SYS")) << door.sysopScreen().dump();
    EXPECT_EQ(door.callerBytes(), "");
}

// QUENDRIX_LOG names the sysop's file: the error line goes there, whether stderr is the BBS's
// log or the caller's line, and nowhere else.
class QuendrixLog : public ::testing::TestWithParam<bool> {};

TEST_P(QuendrixLog, TakesTheErrorLineWhereverStderrIs)
{
    const bool stderrOnTheLine = GetParam();
    DoorDirectory directory;
    directory.remove("DOOR.SYS");
    directory.write("door.log", "an earlier line\n");
    DoorOptions options = DoorOptions().with("QUENDRIX_LOG", (directory.path() / "door.log").string());
    if (stderrOnTheLine) options.on(CallerLine::Stdio).withStderrOnTheLine();
    DoorProcess door(directory, options);
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_EQ(door.stderrText(), "");
    EXPECT_EQ(door.callerBytes(), "");
    const std::string log = directory.read("door.log");
    EXPECT_TRUE(log.starts_with("an earlier line\n")) << log;
    EXPECT_TRUE(log.ends_with("]: ERROR: Cannot load DOOR.SYS: looked for " + (directory.path() / "DOOR.SYS").string() +
                              "\n"))
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

INSTANTIATE_TEST_SUITE_P(Each, QuendrixLog, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "StderrOnTheCallersLine" : "StderrOfItsOwn"; });

struct LinuxOption {
    const char* name;
    std::vector<std::string> words;
    int exitCode;
    std::string_view stdoutStart;  // the caller is on stdio: stdout is what the caller received
    std::string_view stderrStart;
};

void PrintTo(const LinuxOption& option, std::ostream* out) { *out << option.name; }

class LinuxOptions : public ::testing::TestWithParam<LinuxOption> {};

TEST_P(LinuxOptions, AnswerWithoutStartingACall)
{
    DoorDirectory directory;  // a door directory: a call would begin
    DoorProcess door(directory, DoorOptions().on(CallerLine::Stdio).withArguments(GetParam().words));
    EXPECT_EQ(door.waitExit(), GetParam().exitCode);
    EXPECT_TRUE(door.callerBytes().starts_with(GetParam().stdoutStart)) << door.callerBytes();
    EXPECT_TRUE(door.stderrText().starts_with(GetParam().stderrStart)) << door.stderrText();
    EXPECT_FALSE(door.sysopScreen().contains("Loading")) << door.sysopScreen().dump();
    EXPECT_EQ(directory.read("PAGE.LOG"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Each, LinuxOptions,
    ::testing::Values(LinuxOption{"ShortHelp", {"-h"}, 0, "Usage: quendrix [/OPTION ...]", ""},
                      LinuxOption{"LongHelp", {"/N2", "--help"}, 0, "Usage: quendrix [/OPTION ...]", ""},
                      LinuxOption{"Version", {"--version"}, 0, "QUENDRIx version 1.0\n", ""},
                      LinuxOption{"AttachHelp", {"attach", "--help"}, 0, "usage: quendrix attach [SOCKET]\n", ""},
                      LinuxOption{"WebHelp", {"web", "-h"}, 0, "usage: quendrix web [--listen", ""},
                      LinuxOption{"Unknown", {"--bogus"}, 1, "", "quendrix: unknown option --bogus\nUsage: quendrix"}),
    [](const auto& test) { return std::string(test.param.name); });

// Bad settings, each found before a listen: line waits for its caller.
struct BadSetting {
    const char* name;
    std::string variable;
    std::string value;  // DIR/ is the door directory
};

void PrintTo(const BadSetting& setting, std::ostream* out) { *out << setting.name; }

class BadSettings : public ::testing::TestWithParam<BadSetting> {};

TEST_P(BadSettings, AreFoundBeforeTheDoorWaitsForACaller)
{
    DoorDirectory directory;
    directory.write("NOT-A-SOCKET", "plain file");
    std::string value = GetParam().value;
    if (size_t at = value.find("DIR/"); at != std::string::npos) value.replace(at, 4, directory.path().string() + "/");
    // A door already on the socket.
    int busy = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string busyPath = (directory.path() / "busy.sock").string();
    busyPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(busy, 1), 0);

    DoorOptions options;
    options.with("QUENDRIX_COM1", "listen:127.0.0.1:" + std::to_string(freeLoopbackPort()));
    options.with(GetParam().variable, value);
    DoorProcess door(directory, options);
    // Nobody calls: a door that waited would never end.
    EXPECT_EQ(door.waitExit(), 1) << door.stderrText();
    EXPECT_NE(door.stderrText().find("quendrix: " + GetParam().variable + "="), std::string::npos) << door.stderrText();
    EXPECT_EQ(door.stderrText().find("waiting for a caller"), std::string::npos) << door.stderrText();
    close(busy);
}

INSTANTIATE_TEST_SUITE_P(
    Each, BadSettings,
    ::testing::Values(BadSetting{"ConsoleSocketInUse", "QUENDRIX_CONSOLE", "socket:DIR/busy.sock"},
                      BadSetting{"ConsoleNotASocket", "QUENDRIX_CONSOLE", "socket:DIR/NOT-A-SOCKET"},
                      BadSetting{"ConsoleInAMissingDirectory", "QUENDRIX_CONSOLE", "socket:DIR/nowhere/door.sock"},
                      BadSetting{"ConsoleNotATerminal", "QUENDRIX_CONSOLE", "tty:DIR/NOT-A-SOCKET"},
                      BadSetting{"SerialPortMissing", "QUENDRIX_COM2", "serial:DIR/nowhere"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Fossil, XFossilCarriesTheCallThroughTheFossilDriver)
{
    DoorDirectory directory;
    directory.writeControl({"BBSTYPE DOORSYS", "XFOSSIL"});
    DoorProcess door(directory);
    abandonThePage(door, "Fossil call");
    EXPECT_FALSE(door.sysopScreen().contains("Fossil was not initialized"));
    // Everything sent before the end arrived: the sign-off's clear, its last colour, and the
    // plain colours the caller is handed back in.
    EXPECT_TRUE(door.callerBytes().ends_with("\x1b[1;30m\x1b[0m")) << testing::PrintToString(door.callerBytes());
}

struct LockedSpeed {
    const char* name;
    std::string control;  // an extra control-file line
    speed_t expected;
};

void PrintTo(const LockedSpeed& speed, std::ostream* out) { *out << speed.name; }

class LockBaud : public ::testing::TestWithParam<LockedSpeed> {};

TEST_P(LockBaud, SetsTheSerialLinesSpeed)
{
    DoorDirectory directory;
    directory.writeControl({"BBSTYPE DOORSYS", GetParam().control});  // DOOR.SYS says 38400
    DoorProcess door(directory, DoorOptions().on(CallerLine::SerialPty));
    ASSERT_TRUE(reachReasonPrompt(door)) << door.callerScreen().dump();
    termios mode = door.serialLineMode();
    EXPECT_EQ(cfgetospeed(&mode), GetParam().expected);
    EXPECT_EQ(cfgetispeed(&mode), GetParam().expected);
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB), 0u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LockBaud,
                         ::testing::Values(LockedSpeed{"Locked", "LOCKBAUD 19200", B19200},
                                           LockedSpeed{"FromTheDropFile", "", B38400}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Example, TheBundledDoorDirectoryRunsACallAsItShips)
{
    DoorDirectory directory(DoorContents::Example);
    DoorProcess door(directory);
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().cursorRow() == 17; })) << door.callerScreen().dump();
    door.settle(Millis(200));
    door.typeCaller("Trying the example\r");
    ASSERT_TRUE(door.waitForCaller("Trying the example"));
    ASSERT_TRUE(door.waitForSysop(PAGING)) << door.sysopScreen().dump();
    door.typeSysop("\r");
    ASSERT_TRUE(door.waitForCaller("Hello! The sysop is here. Go ahead.")) << door.callerScreen().dump();
    door.settle(Millis(500));
    door.typeCaller("/quit\r");  // the example lets the caller quit
    EXPECT_EQ(door.waitExit(), 0) << door.stderrText();
    EXPECT_NE(directory.read("PAGE.LOG").find("CORIN bothered you about: \r\nTrying the example\r\n"), std::string::npos);
    EXPECT_TRUE(door.consoleRestored());
}

TEST(LocalLogon, SlashLRunsTheCallAtTheSysopsKeyboardAlone)
{
    DoorDirectory directory;
    DoorProcess door(directory, DoorOptions().withArguments({"/L"}));
    ASSERT_TRUE(door.waitForSysop("Local Logon")) << door.sysopScreen().dump();
    ASSERT_TRUE(door.waitForSysop("Please enter your name below (or leave blank for Taven Quista):"));
    door.typeSysop("Sam Spade\r");
    ASSERT_TRUE(door.waitFor([&] {
        return door.sysopScreen().contains(fixture::PAGE_TITLE) && door.sysopScreen().cursorRow() == 17;
    })) << door.sysopScreen().dump();
    ASSERT_TRUE(door.waitFor([&] { return cellsAt(door.sysopScreen(), 1, 25, 9) == "SAM SPADE"; }));
    door.typeSysop("Testing locally\r");
    ASSERT_TRUE(door.waitForSysop(PAGING));
    door.typeSysop("\r");
    ASSERT_TRUE(door.waitForSysop(fixture::GREETING)) << door.sysopScreen().dump();
    door.settle(Millis(300));
    door.typeSysop("/exit\r");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_EQ(door.callerBytes(), "");  // the line was never touched
    EXPECT_NE(directory.read("PAGE.LOG").find("SAM bothered you about: \r\nTesting locally\r\n"), std::string::npos);
    EXPECT_TRUE(door.consoleRestored());
}

}  // namespace
