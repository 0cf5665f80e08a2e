// The door's start-up as the main line runs it: local mode, the port's speed, the FOSSIL
// notice, RIP, the caller's name and node, the status colours, and the start-up errors.
#include "door/control/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/console/adapter.h"
#include "door/control/detection.h"
#include "pc/fossil.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"
#include "tests/door/startup_fixture.h"

namespace {

constexpr std::string_view RIP_QUERY = "\x1b[!";

class StartupTest : public StartupFixture {
protected:
    StartupTest()
    {
        machine.pc.setExitProc({[](void* count) { ++*static_cast<int*>(count); }, &earlierHandlerRuns});
    }

    // The program's start as the main line makes it; the exit code, or -1 when it returned.
    int start(const std::string& controlFile, std::vector<std::string> arguments = {})
    {
        machine.writeFile("QUENDRIX.CTL", controlFile);
        machine.pc.setCommandLine(std::move(arguments));
        uartInitialise(door);
        portInitialise(door);
        detectMultitasker(door);
        return endCode([&] { doorStartup(door, "QUENDRIX.CTL"); });
    }
    void writeDoorSys(std::string_view port, std::string_view speed, std::string_view name, std::string_view graphics)
    {
        machine.writeFile("DOOR.SYS", textLines({port, "", "", "", speed, "", "", "", "", name, "", "", "", "", "", "", "",
                                                 "", "45", graphics}));
    }
    // What the caller received after the RIP query.
    std::string sentAfterRipQuery() const
    {
        size_t at = com1.sent().find(RIP_QUERY);
        return at == std::string::npos ? std::string() : com1.sent().substr(at + RIP_QUERY.size());
    }

    int earlierHandlerRuns = 0;
};

struct LocalCase {
    std::string controlFile;
    std::vector<std::string> arguments;
    std::string multitasker;
    uint8_t multitaskerValue;
    uint8_t displayLevel;
};

class StartupLocalTest : public StartupTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(StartupLocalTest, OpensNoPortAndSendsNothing)
{
    const LocalCase& c = GetParam();
    typeLocally("\r");
    ASSERT_EQ(start(c.controlFile, c.arguments), -1);
    EXPECT_FALSE(door.port.openedByStartup);
    EXPECT_EQ(com1.lineControlCalls(), 0);
    EXPECT_EQ(com1.sent(), "");
    EXPECT_FALSE(shown("Checking for RIP"));
    EXPECT_FALSE(shown("Opening"));
    EXPECT_TRUE(shown(c.multitasker + "\n"));
    EXPECT_EQ(door.environment.multitasker, c.multitaskerValue);
    EXPECT_EQ(door.caller.displayLevel, c.displayLevel);
    EXPECT_EQ(door.caller.firstName, "TAVEN");
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupLocalTest,
                         ::testing::Values(LocalCase{"", {}, "Dos 5.0+ Detected", 6, 3},
                                           LocalCase{"BBSTYPE DOORSYS", {"/L"}, "Dos 5.0+ Detected", 6, 3},
                                           LocalCase{"", {"/W"}, "Dos 5.0 with Network Detected", 5, 3},
                                           LocalCase{"", {"/R"}, "Dos 5.0+ Detected", 6, 5}),
                         [](const auto& test) {
                             const auto& words = test.param.arguments;
                             return words.empty() ? std::string("NoOption") : "Option" + words[0].substr(1);
                         });

struct SpeedCase {
    std::string controlFile;
    std::vector<std::string> arguments;
    uint32_t speedBps;
};

class StartupSpeedTest : public StartupTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(StartupSpeedTest, PortOpensAtTheLockedOrTheDropFileSpeed)
{
    const SpeedCase& c = GetParam();
    writeDoorSys("COM1:", "9600", "joe smith", "GR");
    ASSERT_EQ(start(c.controlFile, c.arguments), -1);
    EXPECT_TRUE(door.port.openedByStartup);
    EXPECT_EQ(com1.lastSpeedBps(), c.speedBps);
    EXPECT_TRUE(shown("Checking for RIP"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupSpeedTest,
                         ::testing::Values(SpeedCase{"BBSTYPE DOORSYS", {}, 9600},
                                           SpeedCase{"BBSTYPE DOORSYS\r\nLOCKBAUD 38400", {}, 38400},
                                           SpeedCase{"BBSTYPE DOORSYS", {"/B57600"}, 57600}),
                         [](const auto& test) { return "At" + std::to_string(test.param.speedBps); });

struct FossilCase {
    std::string keyword;
    bool installed;
    bool notice;
};

class StartupFossilTest : public StartupTest, public ::testing::WithParamInterface<FossilCase> {};

TEST_P(StartupFossilTest, NoticeOnlyWhenTheDriverDoesNotAnswer)
{
    const FossilCase& c = GetParam();
    if (c.installed) pc::installFossil(machine.pc);
    writeDoorSys("COM1:", "9600", "joe smith", "");
    // Without a driver nothing answers for the carrier either, so the RIP query ends the door.
    EXPECT_EQ(start("BBSTYPE DOORSYS\r\n" + c.keyword), c.installed ? -1 : 0);
    EXPECT_EQ(shown("\nFossil was not initialized properly! You should change to INTERNAL\ncommunications routines.\n"),
              c.notice);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupFossilTest,
                         ::testing::Values(FossilCase{"FOSSIL", false, true}, FossilCase{"FOSSIL", true, false},
                                           FossilCase{"XFOSSIL", true, false}),
                         [](const auto& test) {
                             return test.param.keyword + (test.param.installed ? "WithDriver" : "WithoutDriver");
                         });

TEST_F(StartupTest, CallerNameIsUpperCasedAndNodeZeroBecomesOne)
{
    writeDoorSys("COM1:", "9600", "joe smith", "");
    ASSERT_EQ(start("BBSTYPE DOORSYS", {"/N0"}), -1);
    EXPECT_EQ(door.caller.firstName, "JOE");
    EXPECT_EQ(door.caller.lastName, "SMITH");
    EXPECT_EQ(door.bbs.nodeNumber, 1);
    EXPECT_EQ(door.caller.timeLimit, 45);
}

// The status colours go to an ANSI caller after the RIP query: background blue only, since
// the recorded foreground already is 7.
TEST_F(StartupTest, AnsiCallerGetsTheStatusBackgroundAfterTheRipQuery)
{
    writeDoorSys("COM1:", "9600", "joe smith", "GR");
    ASSERT_EQ(start("BBSTYPE DOORSYS"), -1);
    std::string after = sentAfterRipQuery();
    EXPECT_TRUE(after.starts_with("\r\n\x1b[44m")) << after;
    EXPECT_EQ(after.find("37"), std::string::npos) << after;
}

TEST_F(StartupTest, PlainTextCallerGetsNoStatusColours)
{
    writeDoorSys("COM1:", "9600", "joe smith", "");
    ASSERT_EQ(start("BBSTYPE DOORSYS"), -1);
    std::string after = sentAfterRipQuery();
    EXPECT_TRUE(after.starts_with("\r\n")) << after;
    EXPECT_EQ(after.find("44"), std::string::npos) << after;
}

struct ErrorCase {
    std::string controlFile;  // empty: no control file at all
    std::string message;
};

class StartupErrorTest : public StartupTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StartupErrorTest, EndsWithZeroThroughTheExitHandlerOnce)
{
    const ErrorCase& c = GetParam();
    hideCursor(door);
    uartInitialise(door);
    portInitialise(door);
    detectMultitasker(door);
    if (!c.controlFile.empty()) machine.writeFile("QUENDRIX.CTL", c.controlFile);
    EXPECT_EQ(endCode([&] { doorStartup(door, "QUENDRIX.CTL"); }), 0);
    EXPECT_TRUE(shown(c.message + "\n"));
    EXPECT_EQ(earlierHandlerRuns, 1);
    EXPECT_FALSE(machine.pc.video().cursorHidden());
    EXPECT_EQ(com1.lineControlCalls(), 0);
    EXPECT_EQ(com1.sent(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupErrorTest,
                         ::testing::Values(ErrorCase{"", "ERROR: Configuration file, QUENDRIX.CTL, is missing!"},
                                           ErrorCase{"STATUS YES", "ERROR: Invalid parameter"},
                                           ErrorCase{"BBSTYPE DOORSYS", "ERROR: Cannot load DOOR.SYS"}),
                         [](const auto& test) {
                             const std::string& file = test.param.controlFile;
                             return file.empty() ? std::string("NoControlFile")
                                                 : file.starts_with("STATUS") ? "InvalidStatus" : "NoDropFile";
                         });

}  // namespace
