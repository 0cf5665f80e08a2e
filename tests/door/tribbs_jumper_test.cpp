// JUMPER.DAT's whole names and TRUE/FALSE graphics table; TRIBBS.SYS's node, its two speeds
// and the locked speed it sets.
#include "door/dropfiles/tribbs_jumper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t JUMPER = 13;
constexpr uint8_t TRIBBS = 14;

using Check = std::function<void(const Door&)>;
struct Case {
    std::map<int, std::string> lines;
    Check check;
};

using JumperDatTest = StartupFixture;
using TribbsSysTest = StartupFixture;

TEST_F(JumperDatTest, ReadsItsLines)
{
    const std::map<int, std::string> remote{{9, "1"}, {10, "9600"}};
    auto with = [&](std::map<int, std::string> more) {
        more.insert(remote.begin(), remote.end());
        return more;
    };
    auto level = [](uint8_t expected) { return [expected](const Door& s) { EXPECT_EQ(s.caller.displayLevel, expected); }; };
    const std::vector<Case> cases = {
        {with({{5, "Mary Ann"}, {6, "van Dyke"}, {8, "33"}}), [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "MARY ANN");
             EXPECT_EQ(s.caller.lastName, "VAN DYKE");
             EXPECT_EQ(s.caller.timeLimit, 33);
             EXPECT_EQ(s.port.callerPort, 1);
             EXPECT_EQ(s.caller.dropFileBaud, 9600);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.securityLevel, 0);
         }},
        {with({{15, "TRUE"}, {16, "FALSE"}}), level(2)},
        {with({{15, "FALSE"}, {16, "TRUE"}}), level(3)},
        {with({{15, "TRUE"}, {16, "TRUE"}}), level(3)},
        {with({{15, "true"}, {16, "false"}}), level(1)},
        {with({{15, "FALSE"}, {16, "FALSE"}}), level(1)},
        {{{9, "0"}, {10, "9600"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
        {{{9, "2"}, {10, "0"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        door.port.localOnly = true;
        door.caller.securityLevel = 9;
        machine.writeFile("JUMPER.DAT", numberedLines(c.lines, 16));
        ASSERT_EQ(readDropFileAs(JUMPER), -1);
        c.check(door);
    }
    EXPECT_EQ(firstRow(), "Opening JUMPER.DAT");
}

TEST_F(TribbsSysTest, ReadsItsLines)
{
    const std::vector<Case> cases = {
        {{{2, "john smith"}, {6, "Y"}, {7, "50"}, {11, "3"}, {12, "2"}, {13, "9600"}, {14, "38400"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, "SMITH");
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_EQ(s.caller.timeLimit, 50);
             EXPECT_EQ(s.bbs.nodeNumber, 3);
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_EQ(s.caller.dropFileBaud, 38400);
             EXPECT_EQ(s.port.lockedBaud, 38400);
             EXPECT_FALSE(s.port.localOnly);
         }},
        {{{6, "y"}, {12, "1"}, {13, "9600"}, {14, "0"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.displayLevel, 1);
             EXPECT_EQ(s.port.lockedBaud, 0);
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.bbs.nodeNumber, 1);  // an empty node line gives 0, which becomes 1
         }},
        {{{12, "1"}, {13, "0"}, {14, "38400"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
        {{{12, "0"}, {13, "9600"}, {14, "38400"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        door.port.lockedBaud = 19200;  // the control file's LOCKBAUD
        door.bbs.nodeNumber = 7;
        machine.writeFile("TRIBBS.SYS", numberedLines(c.lines, 14));
        ASSERT_EQ(readDropFileAs(TRIBBS), -1);
        c.check(door);
    }
    EXPECT_EQ(firstRow(), "Opening TRIBBS.SYS");
}

TEST_F(JumperDatTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(JUMPER), 0);
    EXPECT_TRUE(shown("Opening JUMPER.DAT\nERROR: Cannot open JUMPER.DAT\n"));
}

TEST_F(TribbsSysTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(TRIBBS), 0);
    EXPECT_TRUE(shown("Opening TRIBBS.SYS\nERROR: Cannot open TRIBBS.SYS\n"));
}

}  // namespace
