// INFO.BBS: the name's first 25 characters split at blanks and NULs, speed, port, security,
// the local word in any case, minutes and the exact ANSI word.
#include "door/dropfiles/info_bbs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t PHOENIX = 8;

using InfoBbsTest = StartupFixture;

TEST_F(InfoBbsTest, ReadsItsLines)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {{{1, "ALEXANDRA KONSTANTINOPOULOS"}, {2, "38400"}, {3, "2"}, {4, "15"}, {5, "FALSE"}, {7, "44"}, {8, "TRUE"}},
         [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "ALEXANDRA");
             EXPECT_EQ(s.caller.lastName, "KONSTANTINOPOUL");
             EXPECT_EQ(s.caller.dropFileBaud, 38400);
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_EQ(s.caller.securityLevel, 15);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.timeLimit, 44);
             EXPECT_EQ(s.caller.displayLevel, 3);
         }},
        {{{1, "john van dyke"}, {2, "57600"}, {5, "true"}, {8, "true"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, "VANDYKE");
             EXPECT_EQ(s.caller.dropFileBaud, 57600);
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.caller.displayLevel, 1);
         }},
        {{{1, std::string("ANN\0LEE", 7)}, {3, "0"}, {5, "FALSE"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "ANN");
             EXPECT_EQ(s.caller.lastName, "LEE");
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.port.callerPort, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        door.port.localOnly = !c.lines.contains(5) || c.lines.at(5) != "true";
        machine.writeFile("INFO.BBS", numberedLines(c.lines, 9));
        ASSERT_EQ(readDropFileAs(PHOENIX), -1);
        c.check(door);
    }
    EXPECT_EQ(firstRow(), "Opening file \"info.bbs\"");
}

TEST_F(InfoBbsTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(PHOENIX), 0);
    EXPECT_TRUE(shown("Opening file \"info.bbs\"\nERROR: Error in opening \"info.bbs\"\n"));
}

}  // namespace
