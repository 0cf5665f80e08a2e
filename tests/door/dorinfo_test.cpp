// DORINFOx.DEF for QUICK and RBBS: the node's file, port and BAUD line, whole names, the
// graphics value with COLOR1, and the trimmed numbers.
#include "door/dropfiles/dorinfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t QUICK = 3;
constexpr uint8_t RBBS = 7;

using DorinfoTest = StartupFixture;

TEST_F(DorinfoTest, ReadsItsLines)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        uint8_t bbsType;
        bool colour1;
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {RBBS, false, {{4, "COM1"}, {5, "2400 BAUD,N,8,1"}, {7, "Mary Ann"}, {8, "smith"}, {10, "0"}, {11, "20"}, {12, "45"}},
         [](const Door& s) {
             EXPECT_EQ(s.port.callerPort, 1);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.dropFileBaud, 2400);
             EXPECT_EQ(s.caller.firstName, "MARY ANN");
             EXPECT_EQ(s.caller.lastName, "SMITH");
             EXPECT_EQ(s.caller.displayLevel, 1);
             EXPECT_EQ(s.caller.securityLevel, 20);
             EXPECT_EQ(s.caller.timeLimit, 45);
         }},
        {RBBS, false, {{4, "COM2"}, {5, "19200 baud"}, {10, " 1  "}, {11, "  7 "}, {12, " 30"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.dropFileBaud, 19200);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.displayLevel, 2);
             EXPECT_EQ(s.caller.securityLevel, 7);
             EXPECT_EQ(s.caller.timeLimit, 30);
         }},
        {RBBS, true, {{4, "COM1"}, {5, "2400 BAUD"}, {10, "1"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 3); }},
        {QUICK, false, {{4, "COM1"}, {5, "2400 BAUD"}, {10, "1"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_TRUE(s.bbs.colour1);
         }},
        {QUICK, false, {{10, "3"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 5); }},
        // Beyond RIP the level is held at 5.
        {QUICK, false, {{10, "4"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 5); }},
        {RBBS, false, {{10, "9"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 5); }},
        {RBBS, false, {{10, "255"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 5); }},
        {RBBS, false, {{4, "COM1"}, {5, "2400  BAUD"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.dropFileBaud, 0);
             EXPECT_TRUE(s.port.localOnly);
         }},
        {RBBS, false, {{4, "COM1"}, {5, "LOCAL BAUD"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
        {RBBS, false, {{4, "COM1"}, {5, "LOCAL"}}, [](const Door& s) {
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.caller.dropFileBaud, 0);
         }},
        {RBBS, false, {{4, "COM2"}, {5, "0 BAUD"}}, [](const Door& s) {
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_TRUE(s.port.localOnly);
         }},
        {RBBS, false, {{4, "COM0"}, {5, "2400 BAUD"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
        {RBBS, false, {{4, "CO"}, {5, "2400 BAUD"}}, [](const Door& s) {
             EXPECT_EQ(s.port.callerPort, 0);
             EXPECT_TRUE(s.port.localOnly);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        door.bbs.colour1 = c.colour1;
        door.port.localOnly = true;
        machine.writeFile("DORINFO1.DEF", numberedLines(c.lines, 12));
        ASSERT_EQ(readDropFileAs(c.bbsType), -1);
        c.check(door);
    }
    EXPECT_FALSE(shown("Opening"));
}

TEST_F(DorinfoTest, FileIsTheNodesAndItsAbsenceIsFatal)
{
    machine.writeFile("BBS/dorinfo10.def", numberedLines({{4, "COM3"}}, 4));
    door.bbs.dropFilePath = "C:\\BBS\\";
    door.bbs.nodeNumber = 10;
    ASSERT_EQ(readDropFileAs(RBBS), -1);
    EXPECT_EQ(door.port.callerPort, 3);

    door.bbs.nodeNumber = 3;
    EXPECT_EQ(readDropFileAs(RBBS), 0);
    EXPECT_EQ(firstRow(), "ERROR: Can't open DORINFO3.DEF");
}

}  // namespace
