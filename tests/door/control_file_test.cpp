// The control file: its keywords and their errors, comments, blanks and tabs, long lines,
// the order of precedence with the command line, the /M name and the fallback file.
#include "door/control/control_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "door/console/local_console.h"
#include "tests/door/startup_fixture.h"

namespace {

class ControlFileTest : public StartupFixture {
protected:
    // Reads QUENDRIX.CTL holding the text, with the given command line; the exit code when
    // the reading ended the program, -1 when it returned.
    int readWith(const std::string& text, std::vector<std::string> arguments = {})
    {
        machine.writeFile("QUENDRIX.CTL", text);
        machine.pc.setCommandLine(std::move(arguments));
        return endCode([&] { readControlFile(door, "QUENDRIX.CTL"); });
    }
};

TEST(ControlFileLine, TakesWordsAndRestApart)
{
    struct Case {
        std::string line;
        std::string word1, word2, word3, rest;
    };
    const Case cases[] = {
        {"PORT2 2F8 3", "PORT2", "2F8", "3", "2F8 3"},
        {"  bbstype  doorsys  extra", "BBSTYPE", "DOORSYS", "EXTRA", "doorsys  extra"},
        {"BBSNAME   The  Big   Board   ", "BBSNAME", "THE", "BIG", "The  Big   Board"},
        {"SYSOPFIRST", "SYSOPFIRST", "", "", ""},
        {"SYSOPFIRST\tjane", "SYSOPFIRST\tJANE", "", "", ""},
        {"", "", "", "", ""},
        {"   ", "", "", "", ""},
        {"A " + std::string(100, 'b'), "A", std::string(80, 'B'), "", std::string(80, 'b')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controlFileWord(c.line, 1), c.word1) << c.line;
        EXPECT_EQ(controlFileWord(c.line, 2), c.word2) << c.line;
        EXPECT_EQ(controlFileWord(c.line, 3), c.word3) << c.line;
        EXPECT_EQ(controlFileRest(c.line), c.rest) << c.line;
    }
}

TEST_F(ControlFileTest, DefaultsWithAnEmptyFile)
{
    door.bbs.maxTime = 5;
    door.bbs.bbsType = 9;
    door.port.fossilChosen = true;
    door.port.lockedBaud = 1;
    door.screen.localScreenOff = true;
    door.bbs.colour1 = true;
    ASSERT_EQ(readWith(""), -1);
    EXPECT_EQ(door.bbs.maxTime, 999);
    EXPECT_EQ(door.bbs.sysopFirstName, "TAVEN");
    EXPECT_EQ(door.bbs.sysopLastName, "QUISTA");
    EXPECT_EQ(door.bbs.bbsName, "The Brindlecove BBS");
    EXPECT_EQ(door.bbs.pauseCode, "@PAUSE@");
    EXPECT_EQ(door.bbs.bbsType, 1);
    EXPECT_TRUE(door.status.statusLineOn);
    EXPECT_TRUE(door.screen.localColour);
    EXPECT_FALSE(door.bbs.colour1);
    EXPECT_FALSE(door.port.fossilChosen);
    EXPECT_FALSE(door.screen.localScreenOff);
    EXPECT_FALSE(door.environment.networkPresent);
    EXPECT_EQ(door.port.lockedBaud, 0);
}

TEST_F(ControlFileTest, KeywordsSetTheirFields)
{
    using Check = std::function<void(const Door&)>;
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
        Check check;
    };
    const std::vector<Case> cases = {
        {"bbstype doorsys", {}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsType, 11); }},
        {"BbsType DoorSys", {}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsType, 11); }},
        {"BBSTYPE WC30", {}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsType, 11); }},
        {"BBSTYPE LOCAL", {}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsType, 1); }},
        {"sysopfirst jane", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, "jane"); }},
        {"SYSOPLAST van der Berg", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopLastName, "van der Berg"); }},
        {"BBSNAME   The  Big   Board   ", {}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsName, "The  Big   Board"); }},
        {"SYSOPFIRST", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, ""); }},
        {"SYSOPFIRST " + std::string(40, 'n'), {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, std::string(31, 'n')); }},
        {"PAUSECODE " + std::string(100, 'p'), {}, [](const Door& s) { EXPECT_EQ(s.bbs.pauseCode, std::string(80, 'p')); }},
        {"STATUS off", {}, [](const Door& s) { EXPECT_FALSE(s.status.statusLineOn); }},
        {"STATUS OFF\r\nSTATUS ON", {}, [](const Door& s) { EXPECT_TRUE(s.status.statusLineOn); }},
        {"FOSSIL", {}, [](const Door& s) { EXPECT_TRUE(s.port.fossilChosen && !s.port.fossilPreopened); }},
        {"XFOSSIL whatever", {}, [](const Door& s) { EXPECT_TRUE(s.port.fossilChosen && s.port.fossilPreopened); }},
        {"LOCKBAUD 19200", {}, [](const Door& s) { EXPECT_EQ(s.port.lockedBaud, 19200); }},
        {"PORT2 2F8 3", {}, [](const Door& s) {
             EXPECT_EQ(s.port.configuredBase[1], 0x2F8);
             EXPECT_EQ(s.port.configuredIrq[1], 3);
         }},
        {"PORT4 2e8 5", {}, [](const Door& s) {
             EXPECT_EQ(s.port.configuredBase[3], 0x2E8);
             EXPECT_EQ(s.port.configuredIrq[3], 5);
         }},
        {"PORT2 $2F8 3", {}, [](const Door& s) { EXPECT_EQ(s.port.configuredBase[1], 0); }},
        {"PORT5 2F8 3", {}, [](const Door& s) { EXPECT_EQ(s.port.configuredBase, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8})); }},
        {"STATFORE 14\r\nSTATBACK 4", {}, [](const Door& s) {
             EXPECT_EQ(s.status.statusForeground, 14);
             EXPECT_EQ(s.status.statusBackground, 4);
         }},
        {"MAXTIME 60", {}, [](const Door& s) { EXPECT_EQ(s.bbs.maxTime, 60); }},
        {"MAXTIME abc", {}, [](const Door& s) { EXPECT_EQ(s.bbs.maxTime, 0); }},
        {"MAXTIME 65537", {}, [](const Door& s) { EXPECT_EQ(s.bbs.maxTime, 1); }},
        {"MONO", {}, [](const Door& s) { EXPECT_FALSE(s.screen.localColour); }},
        {"MONO\r\nCOLOR", {}, [](const Door& s) { EXPECT_TRUE(s.screen.localColour); }},
        {"COLOR1", {}, [](const Door& s) { EXPECT_TRUE(s.bbs.colour1); }},
        {"COMPORT 2", {}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 2); }},
        {"SYSOPFIRST A\r\nSYSOPFIRST B", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, "B"); }},
        {"SYSOPFIRST\tjane", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, "TAVEN"); }},
        {" ;SYSOPFIRST X", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, "TAVEN"); }},
        {";SYSOPFIRST X", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, "TAVEN"); }},
        {"x;BBSTYPE BOGUS", {}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsType, 1); }},
        {"FROBNICATE 7\r\n\r\n   \r\nMAXTIME 5", {}, [](const Door& s) { EXPECT_EQ(s.bbs.maxTime, 5); }},
        // The file wins over the command line, except for /L.
        {"COMPORT 2", {"/C1"}, [](const Door& s) { EXPECT_EQ(s.port.callerPort, 2); }},
        {"LOCKBAUD 19200", {"/B38400"}, [](const Door& s) { EXPECT_EQ(s.port.lockedBaud, 19200); }},
        {"", {"/B38400", "/C3"}, [](const Door& s) {
             EXPECT_EQ(s.port.lockedBaud, 38400);
             EXPECT_EQ(s.port.callerPort, 3);
         }},
        {"BBSTYPE DOORSYS", {"/L"}, [](const Door& s) { EXPECT_EQ(s.bbs.bbsType, 1); }},
        // A line is cut to 255 characters before it is taken apart, and the rest of it skipped.
        {"SYSOPFIRST" + std::string(245, ' ') + "JANE\r\nSYSOPLAST DOE", {}, [](const Door& s) {
             EXPECT_EQ(s.bbs.sysopFirstName, "");
             EXPECT_EQ(s.bbs.sysopLastName, "DOE");
         }},
        {"SYSOPFIRST" + std::string(244, ' ') + "JANE", {}, [](const Door& s) { EXPECT_EQ(s.bbs.sysopFirstName, "J"); }},
        // NUL bytes are characters like any other, not blanks or ends.
        {std::string("SYSOPFIRST \0JO\0\r\nMAXTIME 7", 26), {}, [](const Door& s) {
             EXPECT_EQ(s.bbs.sysopFirstName, std::string("\0JO\0", 4));
             EXPECT_EQ(s.bbs.maxTime, 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        resetDoorRecords(door);
        ASSERT_EQ(readWith(c.text, c.arguments), -1);
        c.check(door);
    }
}

TEST_F(ControlFileTest, EveryBbsTypeValueHasItsCode)
{
    const std::pair<std::string, int> values[] = {
        {"LOCAL", 1},     {"QUICK", 3},    {"PCB12", 4}, {"WWIV", 5},   {"PCB15", 6},
        {"RBBS", 7},      {"PHOENIX", 8},  {"CALLINFO", 9}, {"PCB14", 10}, {"WC30", 11},
        {"DOORSYS", 11},  {"SPITFIRE", 12}, {"2AM", 13},   {"TRIBBS", 14}, {"DOOR32", 15},
    };
    for (const auto& [value, code] : values) {
        ASSERT_EQ(readWith("BBSTYPE " + value), -1) << value;
        EXPECT_EQ(door.bbs.bbsType, code) << value;
    }
}

TEST_F(ControlFileTest, InvalidValuesEndTheDoorAfterTheLinesBefore)
{
    const std::string lines[] = {"STATUS", "STATUS YES", "BBSTYPE", "BBSTYPE FIDO", "BBSTYPE 2"};
    for (const std::string& bad : lines) {
        resetDoorRecords(door);
        view.firstRowAtBells.clear();
        EXPECT_EQ(readWith("SYSOPFIRST JANE\r\n" + bad + "\r\nSYSOPLAST DOE"), 0) << bad;
        EXPECT_EQ(firstRow(), "ERROR: Invalid parameter") << bad;
        EXPECT_EQ(view.firstRowAtBells.size(), 4u);
        EXPECT_EQ(door.bbs.sysopFirstName, "JANE");
        EXPECT_EQ(door.bbs.sysopLastName, "QUISTA");
        consoleClearWindow(door);
    }
}

TEST_F(ControlFileTest, MissingFileNamesTheBuiltName)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{}, "ERROR: Configuration file, QUENDRIX.CTL, is missing!"},
        {{"/M7"}, "ERROR: Configuration file, QUENDRIX7.CTL, is missing!"},
    };
    for (const Case& c : cases) {
        machine.pc.setCommandLine(c.arguments);
        EXPECT_EQ(endCode([&] { readControlFile(door, "QUENDRIX.CTL"); }), 0);
        EXPECT_EQ(firstRow(), c.message);
        consoleClearWindow(door);
    }
}

TEST_F(ControlFileTest, SuffixGoesBeforeTheExtensionAndTheFallbackIsRead)
{
    machine.writeFile("QUENDRIX.CTL", "MAXTIME 1");
    machine.writeFile("zorbel.ctl", "MAXTIME 2");
    machine.pc.setCommandLine({"/M7"});
    ASSERT_EQ(endCode([&] { readControlFile(door, "QUENDRIX.CTL"); }), -1);
    EXPECT_EQ(door.bbs.maxTime, 2);  // no QUENDRIX7.CTL yet: the fallback is read

    machine.writeFile("quendrix7.ctl", "MAXTIME 7");
    ASSERT_EQ(endCode([&] { readControlFile(door, "QUENDRIX.CTL"); }), -1);
    EXPECT_EQ(door.bbs.maxTime, 7);

    machine.writeFile("DOOR/CONF.D/NODE2.CFG", "MAXTIME 9");
    machine.pc.setCommandLine({"/M2"});
    ASSERT_EQ(endCode([&] { readControlFile(door, "DOOR\\CONF.D\\NODE.CFG"); }), -1);
    EXPECT_EQ(door.bbs.maxTime, 9);
}

// Whatever the bytes, the file is read to its end or refused with the start-up error.
TEST_F(ControlFileTest, BadInputGivesDefinedResults)
{
    std::mt19937 random(7);
    std::string noise(65536, '\0');
    for (char& ch : noise) ch = static_cast<char>(random());
    int code = readWith(noise);
    EXPECT_TRUE(code == -1 || code == 0) << code;

    EXPECT_EQ(readWith(std::string(100000, '\0')), -1);
    EXPECT_EQ(readWith("MAXTIME 3" + std::string(200000, 'x')), -1);  // one line without an end
    EXPECT_EQ(door.bbs.maxTime, 0);

    std::string many;
    for (int i = 0; i < 100000; ++i) many += "MAXTIME " + std::to_string(i % 1000) + "\r\n";
    EXPECT_EQ(readWith(many), -1);
    EXPECT_EQ(door.bbs.maxTime, 999);
}

}  // namespace
