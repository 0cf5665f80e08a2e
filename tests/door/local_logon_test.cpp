// The local logon: the box and prompts, the sysop as the default caller, the second prompt
// for a last name, and the node from the first command-line word.
#include "door/dropfiles/local_logon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

using LocalLogonTest = StartupFixture;

TEST_F(LocalLogonTest, DrawsTheBoxAndAsksForTheName)
{
    typeLocally("\r");
    localLogon(door);
    const std::string rule(31, '\xC4');
    const std::string shown = "\n\xDA" + rule + "\xBF\n\xB3          Local Logon          \xB3\n\xC0" + rule +
                              "\xD9\n\nPlease enter your name below (or leave blank for TAVEN QUISTA):\n>\n\n";
    EXPECT_EQ(screenText().substr(0, shown.size()), shown);
}

TEST_F(LocalLogonTest, NameRules)
{
    struct Case {
        std::string typed;
        std::string first, last;
        bool askedForLastName;
    };
    const Case cases[] = {
        {"\r", "TAVEN", "QUISTA", false},
        {"joe\rsmith\r", "JOE", "SMITH", true},
        {"joe\r\r", "JOE", "", true},
        {"joe bob smith\r", "JOE", "BOBSMITH", false},
        {" joe\r", "", "JOE", false},
        {"jx\bo\r\r", "JO", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        resetDoorRecords(door);
        door.bbs.sysopFirstName = "Taven";
        door.bbs.sysopLastName = "quista";
        door.port.callerPort = 2;
        machine.pc.video().memory.fill(0);
        typeLocally(c.typed);
        localLogon(door);
        EXPECT_EQ(door.caller.firstName, c.first);
        EXPECT_EQ(door.caller.lastName, c.last);
        EXPECT_EQ(screenText().find("Please enter your last name:\n>") != std::string::npos, c.askedForLastName);
        EXPECT_TRUE(door.port.localOnly);
        EXPECT_EQ(door.caller.displayLevel, 3);
        EXPECT_EQ(door.caller.timeLimit, 120);
        EXPECT_EQ(door.caller.securityLevel, 255);
        EXPECT_EQ(door.port.callerPort, 2);
        EXPECT_EQ(door.bbs.sysopFirstName, "Taven");
        EXPECT_TRUE(machine.pc.keyboard().empty());
    }
}

TEST_F(LocalLogonTest, FirstCommandLineWordIsTheNodeWhenPositive)
{
    struct Case {
        std::vector<std::string> arguments;
        uint8_t node;
    };
    const Case cases[] = {
        {{"3"}, 3}, {{"3", "/N5"}, 3}, {{"/N5", "3"}, 7}, {{"0"}, 7}, {{"-2"}, 7}, {{"65536"}, 7}, {{"300"}, 44}, {{}, 7},
    };
    for (const Case& c : cases) {
        door.bbs.nodeNumber = 7;
        machine.pc.setCommandLine(c.arguments);
        typeLocally("\r");
        localLogon(door);
        EXPECT_EQ(door.bbs.nodeNumber, c.node) << (c.arguments.empty() ? "" : c.arguments.front());
    }
}

// A sysop at another terminal (quendrix attach --list) sees that the door waits for a name.
TEST_F(LocalLogonTest, TellsTheSysopsSideItWaitsForTheName)
{
    struct RecordingWatch final : pc::CallWatch {
        void callChanged(const pc::CallReport& report) override { reports.push_back(report); }
        std::vector<pc::CallReport> reports;
    } watch;
    machine.pc.attachCallWatch(&watch);
    machine.pc.setCommandLine({"3"});
    typeLocally("\r");
    localLogon(door);
    ASSERT_EQ(watch.reports.size(), 1u);
    EXPECT_EQ(watch.reports[0].node, 3);
    EXPECT_EQ(watch.reports[0].caller, "");
    EXPECT_EQ(watch.reports[0].state, pc::CallState::WaitingForName);
}

}  // namespace
