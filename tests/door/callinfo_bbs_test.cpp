// CALLINFO.BBS: the name, security and minutes, the COLOR and REMOTE words in any case, the
// port's fourth character and the speed.
#include "door/dropfiles/callinfo_bbs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t CALLINFO = 9;

using CallinfoBbsTest = StartupFixture;

TEST_F(CallinfoBbsTest, ReadsItsLines)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {{{1, "john smith"}, {4, "10"}, {5, "60"}, {6, "color"}, {28, "remote"}, {29, "COM2"}, {31, "38400"}},
         [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, "SMITH");
             EXPECT_EQ(s.caller.securityLevel, 10);
             EXPECT_EQ(s.caller.timeLimit, 60);
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_EQ(s.caller.dropFileBaud, 38400);
         }},
        {{{6, "COLOUR"}, {28, "LOCAL"}, {29, "COM1"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.displayLevel, 1);
             EXPECT_TRUE(s.port.localOnly);
         }},
        {{{28, "REMOTE"}, {29, "COM0"}}, [](const Door& s) {
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.port.callerPort, 0);
         }},
        {{{29, "COM10"}}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 1); }},
        {{{29, "CO"}}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 0); }},
        {{}, [](const Door& s) {
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.caller.displayLevel, 1);
             EXPECT_EQ(s.caller.dropFileBaud, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        machine.writeFile("CALLINFO.BBS", numberedLines(c.lines, c.lines.empty() ? 3 : 31));
        ASSERT_EQ(readDropFileAs(CALLINFO), -1);
        c.check(door);
    }
    EXPECT_EQ(firstRow(), "Opening file \"Callinfo.bbs\".");
}

TEST_F(CallinfoBbsTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(CALLINFO), 0);
    EXPECT_TRUE(shown("Opening file \"Callinfo.bbs\".\nERROR: Error in opening \"Callinfo.bbs\"\n"));
}

}  // namespace
