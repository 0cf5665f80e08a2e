// DOOR32.SYS: the caller's data from its 11 lines, and the handle on line 2 as COM1's line
// when the sysop gave COM1 none.
#include "door/dropfiles/door32_sys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "door/control/detection.h"
#include "door/control/startup.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"
#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t BBS_TYPE_DOOR32 = 15;

// The host's side of an inherited descriptor: records what the door asks for and gives a
// scripted line, or refuses as for a descriptor that is not open.
class FakeOpener : public pc::LineOpener {
public:
    pc::Line* openInherited(int com, int fd, bool telnet, std::string& error) override
    {
        calls.push_back({com, fd, telnet});
        if (fd != OPEN_FD) {
            error = "descriptor " + std::to_string(fd) + " is not open";
            return nullptr;
        }
        return &line;
    }

    static constexpr int OPEN_FD = 7;
    struct Call {
        int com = 0;
        int fd = 0;
        bool telnet = false;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    ScriptedLine line;
};

class Door32SysTest : public StartupFixture {
protected:
    Door32SysTest() { machine.pc.attachLineOpener(&opener); }

    void writeDoor32(const std::map<int, std::string>& given, const std::string& name = "DOOR32.SYS")
    {
        machine.writeFile(name, numberedLines(given, 11));
    }
    // A telnet call on the handle, with no line on COM1 yet.
    void writeTelnetCall(int handle)
    {
        machine.pc.attachLine(1, nullptr);
        writeDoor32({{1, "2"}, {2, std::to_string(handle)}, {3, "115200"}, {6, "Jane Doe"}, {9, "45"}, {10, "1"}});
    }
    int read() { return endCode([&] { readDoor32Sys(door); }); }

    FakeOpener opener;  // outlives the machine it is attached to
};

TEST_F(Door32SysTest, ReadsItsLines)
{
    writeDoor32({{1, "2"}, {2, "7"}, {3, "38400"}, {4, "Mystic BBS 1.12"}, {5, "12"}, {6, "jane van doe"},
                 {7, "Jdoe"}, {8, "100"}, {9, "45"}, {10, "1"}, {11, "3"}});
    door.state.bbsName = "Brindlecove";
    ASSERT_EQ(read(), -1);
    const DoorState& s = door.state;
    EXPECT_FALSE(s.localOnly);
    EXPECT_EQ(s.comPort, 1);
    EXPECT_EQ(s.dropFileBaud, 38400);
    EXPECT_EQ(s.callerFirstName, "JANE");  // the real name, not the alias
    EXPECT_EQ(s.callerLastName, "VANDOE");
    EXPECT_EQ(s.securityLevel, 100);
    EXPECT_EQ(s.timeLimit, 45);
    EXPECT_EQ(s.displayLevel, 3);
    EXPECT_EQ(s.nodeNumber, 3);
    EXPECT_EQ(s.bbsName, "Brindlecove");  // line 4 names the BBS software
    EXPECT_EQ(firstRow(), "Opening \"DOOR32.SYS\".");
    EXPECT_TRUE(opener.calls.empty());  // COM1 has its line
}

TEST_F(Door32SysTest, CommTypeAndEmulation)
{
    struct Case {
        std::string commType;
        std::string emulation;
        bool local;
        uint8_t port;
        uint8_t displayLevel;
    };
    const Case cases[] = {
        {"0", "1", true, 0, 3},  {"1", "0", false, 1, 1}, {"2", "2", false, 1, 3}, {"2", "3", false, 1, 5},
        {"2", "4", false, 1, 3}, {"2", "5", false, 1, 1}, {"2", "", false, 1, 1},  {"3", "1", true, 0, 3},
        {"", "1", true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commType + "/" + c.emulation);
        door.state = DoorState{};
        writeDoor32({{1, c.commType}, {2, "7"}, {10, c.emulation}});
        ASSERT_EQ(read(), -1);
        EXPECT_EQ(door.state.localOnly, c.local);
        EXPECT_EQ(door.state.comPort, c.port);
        EXPECT_EQ(door.state.displayLevel, c.displayLevel);
    }
}

TEST_F(Door32SysTest, TheHandleBecomesComOnesLineWhenItHasNone)
{
    machine.pc.attachLine(1, nullptr);
    writeDoor32({{1, "2"}, {2, "7"}});
    ASSERT_EQ(read(), -1);
    writeDoor32({{1, "1"}, {2, "7"}});
    machine.pc.attachLine(1, nullptr);
    ASSERT_EQ(read(), -1);
    writeDoor32({{1, "0"}, {2, "7"}});
    machine.pc.attachLine(1, nullptr);
    ASSERT_EQ(read(), -1);  // a local call takes no line
    EXPECT_EQ(opener.calls, (std::vector<FakeOpener::Call>{{1, 7, true}, {1, 7, false}}));
    EXPECT_EQ(machine.pc.line(1), nullptr);
}

TEST_F(Door32SysTest, TheCallOpensOnTheHandedOverLine)
{
    writeTelnetCall(FakeOpener::OPEN_FD);
    machine.writeFile("QUENDRIX.CTL", "BBSTYPE DOOR32\r\n");
    uartInitialise(door);
    portInitialise(door);
    detectMultitasker(door);
    ASSERT_EQ(endCode([&] { doorStartup(door, "QUENDRIX.CTL"); }), -1);
    EXPECT_EQ(machine.pc.line(1), &opener.line);
    EXPECT_EQ(opener.line.lastSpeedBps(), 115200u);
    EXPECT_NE(opener.line.sent().find("\x1b[!"), std::string::npos);  // the RIP query went to the caller
    EXPECT_EQ(door.state.callerFirstName, "JANE");
    EXPECT_EQ(com1.sent(), "");
}

TEST_F(Door32SysTest, AHandleThatIsNoOpenDescriptorEndsTheStartWithOne)
{
    writeTelnetCall(9);
    EXPECT_EQ(read(), 1);
    EXPECT_TRUE(shown("ERROR: DOOR32.SYS handle 9: descriptor 9 is not open\n")) << screenText();
    EXPECT_EQ(machine.pc.line(1), nullptr);
}

TEST_F(Door32SysTest, FoundWhateverTheCaseOfItsNameInTheDropFilePath)
{
    writeDoor32({{1, "0"}, {6, "Sam"}}, "NODE3/door32.sys");
    door.state.dropFilePath = "C:\\NODE3\\";
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.state.callerFirstName, "SAM");
}

TEST_F(Door32SysTest, TheCommonRulesFinishIt)
{
    writeDoor32({{1, "0"}, {6, "sam spade"}, {9, "1200"}, {10, "1"}, {11, "0"}});
    door.state.maxTime = 999;
    ASSERT_EQ(readDropFileAs(BBS_TYPE_DOOR32), -1);
    EXPECT_EQ(door.state.callerLastName, "SPADE");
    EXPECT_EQ(door.state.timeLimit, 999);
    EXPECT_EQ(door.state.nodeNumber, 1);
    EXPECT_TRUE(door.state.inputField);
}

TEST_F(Door32SysTest, AMissingFileIsFatal)
{
    EXPECT_EQ(read(), 0);
    EXPECT_TRUE(shown("ERROR: Cannot load DOOR32.SYS\n"));
}

}  // namespace
