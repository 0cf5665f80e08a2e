// CHAIN.TXT: the caller, the seconds left, the graphics and remote flags, and the BBS and
// sysop names that only this format gives.
#include "door/dropfiles/chain_txt.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

constexpr uint8_t WWIV = 5;

using ChainTxtTest = StartupFixture;

TEST_F(ChainTxtTest, SecondsLoseTheThreeCharactersBeforeTheLast)
{
    struct Case {
        std::string seconds;
        int16_t minutes;
    };
    const Case cases[] = {
        {"3600.00", 60}, {"3600", 0}, {"3600.5", 6}, {"1234.56", 20}, {"  5400.00", 90},
        {"600", 10},     {"", 0},     {"4000000.00", 38},  // 4000000 keeps its low 16 bits, 2304
    };
    for (const Case& c : cases) {
        machine.writeFile("CHAIN.TXT", numberedLines({{16, c.seconds}}, 23));
        ASSERT_EQ(readDropFileAs(WWIV), -1);
        EXPECT_EQ(door.caller.timeLimit, c.minutes) << c.seconds;
    }
}

TEST_F(ChainTxtTest, ReadsItsLines)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        std::map<int, std::string> lines;
        Check check;
    };
    const std::vector<Case> cases = {
        {{{2, "john van dyke"}, {11, "30"}, {14, "0"}, {15, "1"}, {20, "14400"}, {21, "2"}, {22, "Night Owl"}, {23, "Pat Smith Jones"}},
         [](const Door& s) {
             EXPECT_EQ(s.caller.firstName, "JOHN");
             EXPECT_EQ(s.caller.lastName, "VANDYKE");
             EXPECT_EQ(s.caller.securityLevel, 30);
             EXPECT_EQ(s.caller.displayLevel, 1);
             EXPECT_FALSE(s.caller.inputField);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.caller.dropFileBaud, 14400);
             EXPECT_EQ(s.port.callerPort, 2);
             EXPECT_EQ(s.bbs.bbsName, "Night Owl");
             EXPECT_EQ(s.bbs.sysopFirstName, "Pat");
             EXPECT_EQ(s.bbs.sysopLastName, "SmithJones");
         }},
        {{{14, "1"}, {15, "0"}, {21, "1"}}, [](const Door& s) {
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_TRUE(s.port.localOnly);
             EXPECT_EQ(s.port.callerPort, 1);
         }},
        {{{14, "Y"}}, [](const Door& s) { EXPECT_EQ(s.caller.displayLevel, 3); }},
        // A short file: ANSI, remote, and the BBS and sysop names emptied.
        {{}, [](const Door& s) {
             EXPECT_EQ(s.caller.displayLevel, 3);
             EXPECT_FALSE(s.port.localOnly);
             EXPECT_EQ(s.bbs.bbsName, "");
             EXPECT_EQ(s.bbs.sysopFirstName, "");
             EXPECT_EQ(s.bbs.sysopLastName, "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases.data()));
        resetDoorRecords(door);
        door.port.localOnly = true;
        machine.writeFile("chain.txt", numberedLines(c.lines, c.lines.empty() ? 0 : 23));
        ASSERT_EQ(readDropFileAs(WWIV), -1);
        c.check(door);
    }
    EXPECT_EQ(firstRow(), "Opening file \"Chain.txt\"");
}

TEST_F(ChainTxtTest, MissingFileIsFatal)
{
    EXPECT_EQ(readDropFileAs(WWIV), 0);
    EXPECT_TRUE(shown("Opening file \"Chain.txt\"\nERROR: Error in opening \"Chain.txt\"\n"));
}

}  // namespace
