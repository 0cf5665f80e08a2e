// DOOR.SYS: port, local call, speed, name, security, minutes and graphics from their lines.
#include "door/dropfiles/door_sys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tests/door/startup_fixture.h"

namespace {

class DoorSysTest : public StartupFixture {
protected:
    // A DOOR.SYS of count lines, blank but for the given ones.
    void writeDoorSys(const std::map<int, std::string>& given, int count = 20)
    {
        machine.writeFile("DOOR.SYS", numberedLines(given, count));
    }
    int read() { return endCode([&] { readDoorSys(door); }); }
};

TEST_F(DoorSysTest, ReadsItsLines)
{
    struct Case {
        std::map<int, std::string> lines;
        int lineCount;
        uint8_t port;
        bool local;
        int32_t speed;
        std::string first, last;
        uint8_t displayLevel;
    };
    const Case cases[] = {
        {{{1, "COM2:"}, {5, "38400"}, {10, "Jane Doe Smith"}, {20, "GR"}}, 20, 2, false, 38400, "JANE", "DOESMITH", 3},
        {{{1, "COM1:"}, {20, "RIP"}}, 20, 1, false, 0, "", "", 5},
        {{{1, "COM2"}, {20, "gr"}}, 20, 2, false, 0, "", "", 1},
        {{{1, "COM0:"}, {5, "2400"}, {20, "GR"}}, 20, 0, true, 2400, "", "", 3},
        {{{1, "COM10:"}}, 20, 0, true, 0, "", "", 1},
        {{{1, "COM1:"}, {5, "9600 "}}, 20, 1, false, 0, "", "", 1},
        {{{1, "CO"}, {10, "madonna"}}, 20, 0, true, 0, "MADONNA", "", 1},
        {{{1, "COM3:"}, {20, "GR"}}, 19, 3, false, 0, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.begin()->second);
        resetDoorRecords(door);
        door.port.localOnly = !c.local;
        writeDoorSys(c.lines, c.lineCount);
        ASSERT_EQ(read(), -1);
        EXPECT_EQ(door.port.callerPort, c.port);
        EXPECT_EQ(door.port.localOnly, c.local);
        EXPECT_EQ(door.caller.dropFileBaud, c.speed);
        EXPECT_EQ(door.caller.firstName, c.first);
        EXPECT_EQ(door.caller.lastName, c.last);
        EXPECT_EQ(door.caller.displayLevel, c.displayLevel);
    }
}

TEST_F(DoorSysTest, NumbersKeepTheirLowBitsAndOtherFieldsStay)
{
    door.bbs.nodeNumber = 4;
    door.port.lockedBaud = 19200;
    door.bbs.bbsName = "Mine";
    writeDoorSys({{1, "COM1:"}, {15, "65636"}, {19, "45"}});
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.caller.securityLevel, 100);
    EXPECT_EQ(door.caller.timeLimit, 45);
    EXPECT_EQ(door.bbs.nodeNumber, 4);
    EXPECT_EQ(door.port.lockedBaud, 19200);
    EXPECT_EQ(door.bbs.bbsName, "Mine");
}

TEST_F(DoorSysTest, OpeningLineThenTheFileFromTheDropFilePath)
{
    machine.writeFile("BBS/NODE1/door.sys", textLines({"COM4:"}));
    door.bbs.dropFilePath = "C:\\BBS\\NODE1\\";
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.port.callerPort, 4);
    EXPECT_EQ(firstRow(), "Opening \"DOOR.SYS\".");
}

TEST_F(DoorSysTest, MissingFileIsFatal)
{
    EXPECT_EQ(read(), 0);
    const std::string shown = "Opening \"DOOR.SYS\".\nERROR: Cannot load DOOR.SYS\n\n";
    EXPECT_EQ(screenText().substr(0, shown.size()), shown);
}

TEST_F(DoorSysTest, BadInputGivesDefinedResults)
{
    std::mt19937 random(3);
    std::string noise(20000, '\0');
    for (char& ch : noise) ch = static_cast<char>(random());
    machine.writeFile("DOOR.SYS", noise);
    EXPECT_EQ(read(), -1);

    machine.writeFile("DOOR.SYS", std::string(100000, '\0'));
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.port.callerPort, 0);
    EXPECT_TRUE(door.port.localOnly);
    EXPECT_EQ(door.caller.displayLevel, 1);

    machine.writeFile("DOOR.SYS", "COM1:");  // no line end at all
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.port.callerPort, 1);
    machine.writeFile("DOOR.SYS", std::string(100000, 'x'));
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.port.callerPort, 0);

    std::string many;
    for (int i = 0; i < 100000; ++i) many += "COM2:\r\n";
    machine.writeFile("DOOR.SYS", many);
    ASSERT_EQ(read(), -1);
    EXPECT_EQ(door.port.callerPort, 2);
    EXPECT_EQ(door.caller.displayLevel, 1);
}

}  // namespace
