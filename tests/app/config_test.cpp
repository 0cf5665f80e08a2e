// The configuration file's values at their fixed lines, the taglines and the photos, and the
// runtime's end when one of the application's files is missing.
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "app/config.h"
#include "app/page.h"
#include "tests/app/app_fixture.h"

namespace {

// A configuration of lineCount lines: labels, with the values given at their line numbers.
std::string configText(const std::map<int, std::string>& values, int lineCount = 38)
{
    std::string text;
    for (int line = 1; line <= lineCount; ++line) {
        auto value = values.find(line);
        text += value != values.end() ? value->second : "; label " + std::to_string(line);
        text += "\r\n";
    }
    return text;
}

// A test's name for the text of a configuration line: its letters and digits, the other
// characters spelt out.
std::string lineName(const std::string& line)
{
    std::string name = "Line";
    for (char c : line) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else {
            name += c == ' ' ? "Blank" : c == '$' ? "Dollar" : c == '-' ? "Minus" : "Char" + std::to_string(c);
        }
    }
    return line.empty() ? "Empty" : name;
}

using ConfigTest = AppFixture;

TEST_F(ConfigTest, EveryValueIsTakenWholeFromItsLine)
{
    machine.writeFile("QUENDRIX.CFG", configText({{5, "C:\\DOOR\\"}, {8, "C:\\PHOTOS\\"}, {11, "tag lines.txt"},
                                                  {14, "C:\\QUENDRIX-SZ"}, {17, "PAGES.LOG"}, {20, "YES"}, {23, "YES"},
                                                  {26, "unused"}, {29, "10"}, {32, "  Hello, caller!  "}, {35, "unused"},
                                                  {38, "Gone to DOS..."}}));
    readConfig(door, chat);
    EXPECT_EQ(chat.doorDir, "C:\\DOOR\\");
    EXPECT_EQ(chat.photoDir, "C:\\PHOTOS\\");
    EXPECT_EQ(chat.taglinePath, "tag lines.txt");
    EXPECT_EQ(chat.uploadProgram, "C:\\QUENDRIX-SZ");
    EXPECT_EQ(chat.pageLogPath, "PAGES.LOG");
    EXPECT_TRUE(chat.callerMayQuit);
    EXPECT_EQ(chat.minReasonLength, 10);
    EXPECT_EQ(chat.chatGreeting, "  Hello, caller!  ");
    EXPECT_EQ(chat.shellNotice, "Gone to DOS...");
}

TEST_F(ConfigTest, ShortFileLeavesTheMissingValuesEmpty)
{
    machine.writeFile("QUENDRIX.CFG", configText({{5, "DIR\\"}, {8, "PH\\"}}, 9));
    chat.minReasonLength = 7;
    chat.shellNotice = "old";
    readConfig(door, chat);
    EXPECT_EQ(chat.photoDir, "PH\\");
    EXPECT_TRUE(chat.taglinePath.empty());
    EXPECT_EQ(chat.minReasonLength, 0);
    EXPECT_TRUE(chat.shellNotice.empty());
}

TEST_F(ConfigTest, LongValueKeeps255Characters)
{
    machine.writeFile("QUENDRIX.CFG", configText({{32, std::string(300, 'g')}, {35, "next"}, {38, "notice"}}));
    readConfig(door, chat);
    EXPECT_EQ(chat.chatGreeting, std::string(255, 'g'));
    EXPECT_EQ(chat.shellNotice, "notice");
}

struct SwitchCase {
    std::string line23;
    bool callerMayQuit;
};

class CallerMayQuitTest : public AppFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CallerMayQuitTest, OnlyExactlyYesSwitchesOn)
{
    machine.writeFile("QUENDRIX.CFG", configText({{23, GetParam().line23}}));
    readConfig(door, chat);
    EXPECT_EQ(chat.callerMayQuit, GetParam().callerMayQuit);
}

INSTANTIATE_TEST_SUITE_P(Config, CallerMayQuitTest,
                         ::testing::Values(SwitchCase{"YES", true}, SwitchCase{"yes", false}, SwitchCase{"YES ", false},
                                           SwitchCase{"NO", false}),
                         [](const auto& test) { return lineName(test.param.line23); });

struct NumberCase {
    std::string line29;
    int16_t minReasonLength;
};

class MinReasonLengthTest : public AppFixture, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(MinReasonLengthTest, DecimalWithLeadingBlanksOrZero)
{
    machine.writeFile("QUENDRIX.CFG", configText({{29, GetParam().line29}}));
    readConfig(door, chat);
    EXPECT_EQ(chat.minReasonLength, GetParam().minReasonLength);
}

INSTANTIATE_TEST_SUITE_P(Config, MinReasonLengthTest,
                         ::testing::Values(NumberCase{"  12", 12}, NumberCase{"12 word", 0}, NumberCase{"12 ", 0},
                                           NumberCase{"ten", 0}, NumberCase{"", 0},
                                           NumberCase{"$C", 0}, NumberCase{"-3", -3}),
                         [](const auto& test) { return lineName(test.param.line29); });

TEST_F(ConfigTest, TaglinesOnePerLineCutTo80)
{
    machine.writeFile("TAGS.TXT", "first\r\n" + std::string(100, 'x') + "\r\n\r\nlast");
    chat.taglinePath = "TAGS.TXT";
    loadTaglines(door, chat);
    ASSERT_EQ(chat.taglineCount, 4);
    EXPECT_EQ(chat.taglines[0], "first");
    EXPECT_EQ(chat.taglines[1], std::string(80, 'x'));
    EXPECT_EQ(chat.taglines[2], "");
    EXPECT_EQ(chat.taglines[3], "last");
}

TEST_F(ConfigTest, EmptyTaglineFileGivesOneEmptyTagline)
{
    machine.writeFile("TAGS.TXT", "");
    chat.taglinePath = "TAGS.TXT";
    loadTaglines(door, chat);
    EXPECT_EQ(chat.taglineCount, 1);
    EXPECT_EQ(chat.taglines[0], "");
}

TEST_F(ConfigTest, TaglinesStopAtCtrlZAndAtTheHundredth)
{
    std::string lines;
    for (int i = 1; i <= 120; ++i) lines += "tag" + std::to_string(i) + "\r\n";
    machine.writeFile("MANY.TXT", lines);
    machine.writeFile("CTRLZ.TXT", "one\r\ntwo\r\n\x1a" "after\r\n");
    chat.taglinePath = "MANY.TXT";
    loadTaglines(door, chat);
    EXPECT_EQ(chat.taglineCount, 100);
    EXPECT_EQ(chat.taglines[99], "tag100");
    chat.taglinePath = "CTRLZ.TXT";
    loadTaglines(door, chat);
    EXPECT_EQ(chat.taglineCount, 2);
}

TEST_F(ConfigTest, PhotosAreTheAnsFilesOfThePhotoDirectory)
{
    machine.writeFile("PH/ONE.ANS", "1");
    machine.writeFile("PH/TWO.ANS", "2");
    machine.writeFile("PH/NOTE.TXT", "n");
    machine.writeFile("PH/LONGPHOTONAME.ANS", "long");
    chat.photoDir = "PH\\";
    scanPhotos(door, chat);
    ASSERT_EQ(chat.photoCount, 3);
    std::multiset<std::string> names;
    for (int i = 0; i < 3; ++i) names.insert(chat.photoNames[i].str());
    // The long name is kept whole: cut to 12 it would name no file.
    EXPECT_EQ(names, (std::multiset<std::string>{"LONGPHOTONAME.ANS", "ONE.ANS", "TWO.ANS"}));
}

TEST_F(ConfigTest, EmptyPhotoDirectoryIsTheCurrentOne)
{
    machine.writeFile("HERE.ANS", "h");
    scanPhotos(door, chat);
    ASSERT_EQ(chat.photoCount, 1);
    EXPECT_EQ(chat.photoNames[0], "HERE.ANS");
    chat.photoDir = "NOWHERE\\";
    scanPhotos(door, chat);
    EXPECT_EQ(chat.photoCount, 0);
}

// Each operation on a missing file of the application's own.
struct MissingFileCase {
    const char* name;
    void (*operation)(Door&, ChatApp&);
    const char* path;  // as the door names it
};

class MissingFileTest : public AppFixture, public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(MissingFileTest, EndsWithRuntimeError2)
{
    chat.taglinePath = "NOTAGS.TXT";
    chat.pageLogPath = "NOPAGE.LOG";
    consoleGotoXY(door, 1, 5);
    EXPECT_EQ(endCode([&] { GetParam().operation(door, chat); }), 2);
    EXPECT_EQ(screenRow(5), "Runtime error 2");
    // The log's line also says which file, and what the number means.
    EXPECT_EQ(machine.pc.standardError(), "Runtime error 2: " + std::string(GetParam().path) + ": file not found\r\n");
    EXPECT_EQ(sent().find("Runtime"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Config, MissingFileTest,
                         ::testing::Values(MissingFileCase{"Configuration", readConfig, "QUENDRIX.CFG"},
                                           MissingFileCase{"Taglines", loadTaglines, "NOTAGS.TXT"},
                                           MissingFileCase{"PageLog", [](Door& d, ChatApp& c) { logPage(d, c); }, "NOPAGE.LOG"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
