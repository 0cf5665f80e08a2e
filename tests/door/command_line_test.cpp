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
    using Check = std::function<void(const DoorState&)>;
    struct Case {
        std::vector<std::string> arguments;
        Check check;
    };
    const std::vector<Case> cases = {
        {{"/c2"}, [](const DoorState& s) { EXPECT_EQ(s.comPort, 2); }},
        {{"/C258"}, [](const DoorState& s) { EXPECT_EQ(s.comPort, 2); }},
        {{"/C1", "/C3"}, [](const DoorState& s) { EXPECT_EQ(s.comPort, 3); }},
        {{"/B38400"}, [](const DoorState& s) { EXPECT_EQ(s.lockedBaud, 38400); }},
        {{"/B$9600"}, [](const DoorState& s) { EXPECT_EQ(s.lockedBaud, 0x9600); }},
        {{"/Bfast"}, [](const DoorState& s) { EXPECT_EQ(s.lockedBaud, 0); }},
        {{"/N5"}, [](const DoorState& s) { EXPECT_EQ(s.nodeNumber, 5); }},
        {{"/Nx"}, [](const DoorState& s) { EXPECT_EQ(s.nodeNumber, 0); }},
        {{"/pc:\\bbs"}, [](const DoorState& s) { EXPECT_EQ(s.dropFilePath, "C:\\BBS\\"); }},
        {{"/PC:\\BBS\\"}, [](const DoorState& s) { EXPECT_EQ(s.dropFilePath, "C:\\BBS\\"); }},
        {{"/P"}, [](const DoorState& s) { EXPECT_EQ(s.dropFilePath, "\\"); }},
        {{"/M123"}, [](const DoorState& s) { EXPECT_EQ(s.controlSuffix, "12"); }},
        {{"/Ma"}, [](const DoorState& s) { EXPECT_EQ(s.controlSuffix, "A"); }},
        {{"/LOCAL"}, [](const DoorState& s) { EXPECT_TRUE(s.localSwitch); }},
        // A tab is no blank: one word, /N with a value that is no number.
        {{"/N3\t/L"}, [](const DoorState& s) {
             EXPECT_FALSE(s.localSwitch);
             EXPECT_EQ(s.nodeNumber, 0);
         }},
        {{"/R", "/V", "/W"}, [](const DoorState& s) { EXPECT_TRUE(s.forceRip && s.localScreenOff && s.networkPresent); }},
        // Ignored: a minus, a lone slash, no slash, an unknown letter, /E.
        {{"-L", "/", "L", "3", "/Z9", "/E", "/e"}, [](const DoorState& s) {
             EXPECT_FALSE(s.localSwitch);
             EXPECT_EQ(s.comPort, 0);
             EXPECT_FALSE(s.forceRip || s.localScreenOff || s.networkPresent);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        door.state = DoorState{};
        machine.pc.setCommandLine(c.arguments);
        parseCommandLine(door);
        c.check(door.state);
    }
}

TEST_F(CommandLineTest, ForgetsEarlierPathSuffixAndLocalSwitch)
{
    door.state.localSwitch = true;
    door.state.dropFilePath = "OLD\\";
    door.state.controlSuffix = "9";
    machine.pc.setCommandLine({"/C2"});
    parseCommandLine(door);
    EXPECT_FALSE(door.state.localSwitch);
    EXPECT_EQ(door.state.dropFilePath, "");
    EXPECT_EQ(door.state.controlSuffix, "");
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
