// The shared drop-file rules: the line reader, the fatal error and the finishing steps after
// every reader.
#include "door/dropfiles/drop_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "tests/door/startup_fixture.h"

namespace {

using DropFileLinesTest = StartupFixture;

TEST_F(DropFileLinesTest, ReadsNumberedLinesCutAt255AndEmptyPastTheEnd)
{
    // 300 characters are 45 more than a line may hold.
    std::string longLine(300, 'x');
    // The text mixes CR LF, a bare LF and a last line with no line end, and all three must end a
    // line. The file is written in capitals and opened in small letters, so the lookup must ignore
    // case.
    machine.writeFile("DROP.TXT", "one\r\n" + longLine + "\r\ntwo\nthree");
    // Asking for six lines of a four-line file is no error; only a file that cannot be opened is
    // fatal.
    DropFileLines file = readDropFileLines(door, "drop.txt", 6, "Cannot open drop.txt");
    EXPECT_EQ(file.line(1), "one");
    EXPECT_EQ(file.line(2), std::string(255, 'x'));
    EXPECT_EQ(file.line(3), "two");  // the rest of the long line was skipped, not taken as a line
    EXPECT_EQ(file.line(4), "three");
    EXPECT_EQ(file.line(5), "");
    EXPECT_EQ(file.line(6), "");
    // The message passed in is what the fatal error shows before the door ends with code 0.
    EXPECT_EQ(endCode([&] { readDropFileLines(door, "MISSING.TXT", 1, "Cannot open MISSING.TXT"); }), 0);
    EXPECT_TRUE(shown("Cannot open MISSING.TXT"));
}

// The Linux path that was looked in goes with the error line; the screen keeps its words.
TEST_F(DropFileLinesTest, AFileThatCannotBeOpenedNamesTheLinuxPathLookedIn)
{
    door.bbs.dropFilePath = "NODE\\";
    machine.writeFile("NODE/OTHER.TXT", "");
    EXPECT_EQ(endCode([&] { readDropFileLines(door, "DOOR.SYS", 1, "Cannot load DOOR.SYS"); }), 0);
    EXPECT_TRUE(shown("ERROR: Cannot load DOOR.SYS\n"));
    EXPECT_EQ(machine.pc.standardError(),
              "ERROR: Cannot load DOOR.SYS: looked for " + machine.pathOf("NODE/DOOR.SYS") + "\r\n");
}

// A drop file older than another one beside it, as a BBS that writes the other format leaves
// it: said on the error lines with both names and ages; the reading goes on.
TEST_F(DropFileLinesTest, ANewerDropFileBesideTheOneReadIsSaid)
{
    machine.clock.setLocalTime({.year = 2026, .month = 12, .day = 30, .hour = 21, .minute = 15, .second = 10});
    std::tm now{};
    now.tm_year = 126;
    now.tm_mon = 11;
    now.tm_mday = 30;
    now.tm_hour = 21;
    now.tm_min = 15;
    now.tm_sec = 10;
    now.tm_isdst = -1;
    const time_t nowSeconds = mktime(&now);
    auto writtenAgo = [&](const char* name, int seconds) {
        machine.writeFile(name, "COM1:\r\n");
        const timespec times[2] = {{nowSeconds - seconds, 0}, {nowSeconds - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, machine.pathOf(name).c_str(), times, 0), 0);
    };
    const struct {
        const char* read;
        int readAgo;
        const char* other;
        int otherAgo;
        std::string said;
    } cases[] = {
        {"DOOR.SYS", 246, "door32.sys", 4,
         "DOOR.SYS (written 4 min 6 s ago) is older than door32.sys (written 4 s ago) in the door's directory: it may "
         "be from an earlier call\r\n"},
        {"DOOR32.SYS", 7200, "DORINFO1.DEF", 60,
         "DOOR32.SYS (written 2 h 0 min ago) is older than DORINFO1.DEF (written 1 min 0 s ago) in the door's "
         "directory: it may be from an earlier call\r\n"},
        {"DOOR.SYS", 4, "DOOR32.SYS", 246, ""},  // the one read is the newer
        {"DOOR.SYS", 4, "DOOR32.SYS", 4, ""},    // written by the same call
        {"DOOR.SYS", 4, "NOTES.TXT", 0, ""},     // no drop file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.read) + " beside " + c.other);
        for (const auto& entry : std::filesystem::directory_iterator(machine.directory)) std::filesystem::remove(entry);
        writtenAgo(c.read, c.readAgo);
        writtenAgo(c.other, c.otherAgo);
        const size_t before = machine.pc.standardError().size();
        DropFileLines file = readDropFileLines(door, c.read, 1, "Cannot load it");
        EXPECT_EQ(file.line(1), "COM1:");
        EXPECT_EQ(machine.pc.standardError().substr(before), c.said);
    }
}

using FinishingRulesTest = StartupFixture;

// bbsType 2 has no reader, so only the finishing steps act.
TEST_F(FinishingRulesTest, ApplyAfterEveryReader)
{
    struct Case {
        uint8_t displayLevel;
        int16_t timeLimit;
        uint16_t maxTime;
        bool inputField;
        int16_t expectedTime;
    };
    const Case cases[] = {
        {2, 1200, 999, false, 999}, {3, 30, 999, true, 30}, {4, -5, 999, true, -5},
        {5, 90, 60, true, 60},      {1, 70, 65535, false, 70},
    };
    for (const Case& c : cases) {
        door.bbs.bbsType = 2;
        door.caller.firstName = "john";
        door.caller.lastName = "smith";
        door.bbs.sysopFirstName = "taven";
        door.bbs.nodeNumber = 0;
        door.caller.dropFileBaud = 2400;
        door.caller.inputField = !c.inputField;
        door.caller.displayLevel = c.displayLevel;
        door.caller.timeLimit = c.timeLimit;
        door.bbs.maxTime = c.maxTime;
        readDropFile(door);
        EXPECT_EQ(door.caller.firstName, "JOHN");
        EXPECT_EQ(door.caller.lastName, "SMITH");
        EXPECT_EQ(door.bbs.sysopFirstName, "taven");
        EXPECT_EQ(door.bbs.nodeNumber, 1);
        EXPECT_EQ(door.caller.dropFileBaud, 0);
        EXPECT_EQ(door.caller.inputField, c.inputField) << int{c.displayLevel};
        EXPECT_EQ(door.caller.timeLimit, c.expectedTime) << c.timeLimit << " " << c.maxTime;
    }
}

TEST_F(FinishingRulesTest, FatalErrorShowsTheMessageBetweenBellsWritesItOnStandardErrorAndEndsWithZero)
{
    // The wait is measured on the test machine's own clock, not in real time.
    uint64_t before = machine.clock.nowUs();
    EXPECT_EQ(endCode([&] { fatalError(door, "Cannot load DOOR.SYS"); }), 0);
    // From here on this string hides the fixture's shown() helper.
    const std::string shown = "ERROR: Cannot load DOOR.SYS";
    // Four bells ring: two while the first row is still empty and two once the message stands
    // there.
    EXPECT_EQ(view.firstRowAtBells, (std::vector<std::string>{"", "", shown, shown}));
    EXPECT_EQ(screenText().substr(0, shown.size() + 2), shown + "\n\n");
    EXPECT_GE(machine.clock.nowUs() - before, 2'000'000u);
    // The same words, without the bells, for the BBS's log.
    EXPECT_EQ(machine.pc.standardError(), shown + "\r\n");
}

}  // namespace
