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
    using Check = std::function<void(const DoorState&)>;
    struct Case {
        uint8_t bbsType;
        bool colour1;
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {RBBS, false, {{4, "COM1"}, {5, "2400 BAUD,N,8,1"}, {7, "Mary Ann"}, {8, "smith"}, {10, "0"}, {11, "20"}, {12, "45"}},
         [](const DoorState& s) {
             EXPECT_EQ(s.comPort, 1);
             EXPECT_FALSE(s.localOnly);
             EXPECT_EQ(s.dropFileBaud, 2400);
             EXPECT_EQ(s.callerFirstName, "MARY ANN");
             EXPECT_EQ(s.callerLastName, "SMITH");
             EXPECT_EQ(s.displayLevel, 1);
             EXPECT_EQ(s.securityLevel, 20);
             EXPECT_EQ(s.timeLimit, 45);
         }},
        {RBBS, false, {{4, "COM2"}, {5, "19200 baud"}, {10, " 1  "}, {11, "  7 "}, {12, " 30"}}, [](const DoorState& s) {
             EXPECT_EQ(s.dropFileBaud, 19200);
             EXPECT_FALSE(s.localOnly);
             EXPECT_EQ(s.displayLevel, 2);
             EXPECT_EQ(s.securityLevel, 7);
             EXPECT_EQ(s.timeLimit, 30);
         }},
        {RBBS, true, {{4, "COM1"}, {5, "2400 BAUD"}, {10, "1"}}, [](const DoorState& s) { EXPECT_EQ(s.displayLevel, 3); }},
        {QUICK, false, {{4, "COM1"}, {5, "2400 BAUD"}, {10, "1"}}, [](const DoorState& s) {
             EXPECT_EQ(s.displayLevel, 3);
             EXPECT_TRUE(s.colour1);
         }},
        {QUICK, false, {{10, "3"}}, [](const DoorState& s) { EXPECT_EQ(s.displayLevel, 5); }},
        // Beyond RIP the level is held at 5.
        {QUICK, false, {{10, "4"}}, [](const DoorState& s) { EXPECT_EQ(s.displayLevel, 5); }},
        {RBBS, false, {{10, "9"}}, [](const DoorState& s) { EXPECT_EQ(s.displayLevel, 5); }},
        {RBBS, false, {{10, "255"}}, [](const DoorState& s) { EXPECT_EQ(s.displayLevel, 5); }},
        {RBBS, false, {{4, "COM1"}, {5, "2400  BAUD"}}, [](const DoorState& s) {
             EXPECT_EQ(s.dropFileBaud, 0);
             EXPECT_TRUE(s.localOnly);
         }},
        {RBBS, false, {{4, "COM1"}, {5, "LOCAL BAUD"}}, [](const DoorState& s) { EXPECT_TRUE(s.localOnly); }},
        {RBBS, false, {{4, "COM1"}, {5, "LOCAL"}}, [](const DoorState& s) {
             EXPECT_TRUE(s.localOnly);
             EXPECT_EQ(s.dropFileBaud, 0);
         }},
        {RBBS, false, {{4, "COM2"}, {5, "0 BAUD"}}, [](const DoorState& s) {
             EXPECT_EQ(s.comPort, 2);
             EXPECT_TRUE(s.localOnly);
         }},
        {RBBS, false, {{4, "COM0"}, {5, "2400 BAUD"}}, [](const DoorState& s) { EXPECT_TRUE(s.localOnly); }},
        {RBBS, false, {{4, "CO"}, {5, "2400 BAUD"}}, [](const DoorState& s) {
             EXPECT_EQ(s.comPort, 0);
             EXPECT_TRUE(s.localOnly);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        door.state = DoorState{};
        door.state.colour1 = c.colour1;
        door.state.localOnly = true;
        machine.writeFile("DORINFO1.DEF", numberedLines(c.lines, 12));
        ASSERT_EQ(readDropFileAs(c.bbsType), -1);
        c.check(door.state);
    }
    EXPECT_FALSE(shown("Opening"));
}

TEST_F(DorinfoTest, FileIsTheNodesAndItsAbsenceIsFatal)
{
    machine.writeFile("BBS/dorinfo10.def", numberedLines({{4, "COM3"}}, 4));
    door.state.dropFilePath = "C:\\BBS\\";
    door.state.nodeNumber = 10;
    ASSERT_EQ(readDropFileAs(RBBS), -1);
    EXPECT_EQ(door.state.comPort, 3);

    door.state.nodeNumber = 3;
    EXPECT_EQ(readDropFileAs(RBBS), 0);
    EXPECT_EQ(firstRow(), "ERROR: Can't open DORINFO3.DEF");
}

}  // namespace
