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
    using Check = std::function<void(const DoorState&)>;
    struct Case {
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {{{1, "john smith"}, {4, "10"}, {5, "60"}, {6, "color"}, {28, "remote"}, {29, "COM2"}, {31, "38400"}},
         [](const DoorState& s) {
             EXPECT_EQ(s.callerFirstName, "JOHN");
             EXPECT_EQ(s.callerLastName, "SMITH");
             EXPECT_EQ(s.securityLevel, 10);
             EXPECT_EQ(s.timeLimit, 60);
             EXPECT_EQ(s.displayLevel, 3);
             EXPECT_FALSE(s.localOnly);
             EXPECT_EQ(s.comPort, 2);
             EXPECT_EQ(s.dropFileBaud, 38400);
         }},
        {{{6, "COLOUR"}, {28, "LOCAL"}, {29, "COM1"}}, [](const DoorState& s) {
             EXPECT_EQ(s.displayLevel, 1);
             EXPECT_TRUE(s.localOnly);
         }},
        {{{28, "REMOTE"}, {29, "COM0"}}, [](const DoorState& s) {
             EXPECT_FALSE(s.localOnly);
             EXPECT_EQ(s.comPort, 0);
         }},
        {{{29, "COM10"}}, [](const DoorState& s) { EXPECT_EQ(s.comPort, 1); }},
        {{{29, "CO"}}, [](const DoorState& s) { EXPECT_EQ(s.comPort, 0); }},
        {{}, [](const DoorState& s) {
             EXPECT_TRUE(s.localOnly);
             EXPECT_EQ(s.displayLevel, 1);
             EXPECT_EQ(s.dropFileBaud, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        door.state = DoorState{};
        machine.writeFile("CALLINFO.BBS", numberedLines(c.lines, c.lines.empty() ? 3 : 31));
        ASSERT_EQ(readDropFileAs(CALLINFO), -1);
        c.check(door.state);
    }
    EXPECT_EQ(firstRow(), "Opening file \"Callinfo.bbs\".");
}

TEST_F(CallinfoBbsTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(CALLINFO), 0);
    EXPECT_TRUE(shown("Opening file \"Callinfo.bbs\".\nERROR: Error in opening \"Callinfo.bbs\"\n"));
}

}  // namespace
