// SFDOORS.DAT: the name, speed, the port that alone decides a local call, minutes, the ANSI
// word in any case and the security level.
#include "door/dropfiles/sfdoors_dat.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t SPITFIRE = 12;

using SfdoorsDatTest = StartupFixture;

TEST_F(SfdoorsDatTest, ReadsItsLines)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {{{2, "john q public"}, {5, "2400"}, {6, "2"}, {7, "25"}, {10, "true"}, {11, "40"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, "QPUBLIC");
             EXPECT_EQ(s.caller.dropFileBaud, 2400);
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.timeLimit, 25);
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_EQ(s.caller.securityLevel, 40);
         }},
        {{{5, "0"}, {6, "1"}, {10, "YES"}}, [](const Door& s) {
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.port.callerPort, 1);
             EXPECT_EQ(s.caller.dropFileBaud, 0);
             EXPECT_EQ(s.caller.displayLevel, 1);
         }},
        {{{5, "9600"}, {6, "0"}}, [](const Door& s) { EXPECT_TRUE(s.port.localOnly); }},
        {{}, [](const Door& s) {
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.caller.displayLevel, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        machine.writeFile("SFDOORS.DAT", numberedLines(c.lines, c.lines.empty() ? 0 : 11));
        ASSERT_EQ(readDropFileAs(SPITFIRE), -1);
        c.check(door);
    }
    EXPECT_EQ(firstRow(), "Opening \"SFDOORS.DAT\".");
}

TEST_F(SfdoorsDatTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(SPITFIRE), 0);
    EXPECT_TRUE(shown("Opening \"SFDOORS.DAT\".\nERROR: Cannot load SFDOORS.DAT\n"));
}

}  // namespace
