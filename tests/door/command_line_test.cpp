// The command-line options: upper-casing, values, what is ignored, later words winning.
#include "door/control/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/door/startup_fixture.h"

namespace {

using CommandLineTest = StartupFixture;

TEST_F(CommandLineTest, OptionsSetTheirFields)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        std::vector<std::string> arguments;
        Check check;
    };
    const std::vector<Case> cases = {
        {{"/c2"}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 2); }},
        {{"/C258"}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 2); }},
        {{"/C1", "/C3"}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 3); }},
        {{"/B38400"}, [](const Door& s) { EXPECT_EQ(s.port.lockedBaud, 38400); }},
        {{"/B$9600"}, [](const Door& s) { EXPECT_EQ(s.port.lockedBaud, 0x9600); }},
        {{"/Bfast"}, [](const Door& s) { EXPECT_EQ(s.port.lockedBaud, 0); }},
        {{"/N5"}, [](const Door& s) { EXPECT_EQ(s.bbs.nodeNumber, 5); }},
        {{"/Nx"}, [](const Door& s) { EXPECT_EQ(s.bbs.nodeNumber, 0); }},
        {{"/pc:\\bbs"}, [](const Door& s) { EXPECT_EQ(s.bbs.dropFilePath, "C:\\BBS\\"); }},
        {{"/PC:\\BBS\\"}, [](const Door& s) { EXPECT_EQ(s.bbs.dropFilePath, "C:\\BBS\\"); }},
        {{"/P"}, [](const Door& s) { EXPECT_EQ(s.bbs.dropFilePath, "\\"); }},
        {{"/M123"}, [](const Door& s) { EXPECT_EQ(s.bbs.controlSuffix, "12"); }},
        {{"/Ma"}, [](const Door& s) { EXPECT_EQ(s.bbs.controlSuffix, "A"); }},
        {{"/LOCAL"}, [](const Door& s) { EXPECT_TRUE(s.bbs.localSwitch); }},
        // A tab is no blank: one word, /N with a value that is no number.
        {{"/N3\t/L"}, [](const Door& s) {
             EXPECT_FALSE(s.bbs.localSwitch);
             EXPECT_EQ(s.bbs.nodeNumber, 0);
         }},
        {{"/R", "/V", "/W"}, [](const Door& s) { EXPECT_TRUE(s.environment.forceRip && s.screen.localScreenOff && s.environment.networkPresent); }},
        // Ignored: a minus, a lone slash, no slash, an unknown letter, /E.
        {{"-L", "/", "L", "3", "/Z9", "/E", "/e"}, [](const Door& s) {
             EXPECT_FALSE(s.bbs.localSwitch);
             EXPECT_EQ(s.port.callerPort, 0);
             EXPECT_FALSE(s.environment.forceRip || s.screen.localScreenOff || s.environment.networkPresent);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        resetDoorRecords(door);
        machine.pc.setCommandLine(c.arguments);
        parseCommandLine(door);
        c.check(door);
    }
}

TEST_F(CommandLineTest, ForgetsEarlierPathSuffixAndLocalSwitch)
{
    door.bbs.localSwitch = true;
    door.bbs.dropFilePath = "OLD\\";
    door.bbs.controlSuffix = "9";
    machine.pc.setCommandLine({"/C2"});
    parseCommandLine(door);
    EXPECT_FALSE(door.bbs.localSwitch);
    EXPECT_EQ(door.bbs.dropFilePath, "");
    EXPECT_EQ(door.bbs.controlSuffix, "");
}

TEST_F(CommandLineTest, RandomWordsNeverEndTheDoor)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> arguments(random() % 8);
        for (std::string& word : arguments) {
            word.assign(random() % 300, '\0');
            for (char& ch : word) ch = static_cast<char>(random());
            if (!word.empty() && random() % 2) word[0] = '/';
        }
        machine.pc.setCommandLine(arguments);
        EXPECT_EQ(endCode([&] { parseCommandLine(door); }), -1);
    }
}

}  // namespace
