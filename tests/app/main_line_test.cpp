// The whole main line on a test PC: the door machinery's start-up from its files, the
// start-up lines, the page, and the two ends (sign-off, key 255) with the exit chain.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/main_line.h"
#include "pc/program_end.h"
#include "tests/app/app_fixture.h"
#include "tests/support/screen_row.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

namespace {

// A caller who types only once prompted: the bytes wait until the door has sent the text.
class PromptedLine : public ScriptedLine {
public:
    void typeAfter(std::string prompt, std::string_view bytes)
    {
        prompt_ = std::move(prompt);
        typed_ = bytes;
    }
    void putByte(uint8_t byte) override
    {
        ScriptedLine::putByte(byte);
        if (!typed_.empty() && sent().ends_with(prompt_)) {
            pushCallerBytes(typed_);
            typed_.clear();
        }
    }

private:
    std::string prompt_;
    std::string typed_;  // not yet typed
};

// Where the reason is typed, as the caller's terminal is told.
constexpr const char* REASON_PROMPT = "\x1b[17;4f";

std::string lines(std::initializer_list<std::string_view> texts)
{
    std::string text;
    for (std::string_view t : texts) text.append(t).append("\r\n");
    return text;
}

std::string configFile()
{
    std::string text;
    for (int line = 1; line <= 38; ++line) {
        switch (line) {
        case 5: text += "DOOR\\"; break;
        case 8: text += "PH\\"; break;
        case 11: text += "TAGS.TXT"; break;
        case 17: text += "PAGE.LOG"; break;
        case 29: text += "3"; break;
        case 32: text += "Hi!"; break;
        default: text += "label"; break;
        }
        text += "\r\n";
    }
    return text;
}

class MainLineTest : public ::testing::Test {
protected:
    MainLineTest()
    {
        machine.pc.attachLine(1, &caller);
        machine.pc.attachView(&sysop);
        // The control file stays in the current directory although the configuration names
        // a door directory: it is read before the configuration.
        machine.writeFile("QUENDRIX.CTL", lines({"BBSTYPE DOORSYS"}));
        machine.writeFile("DOOR.SYS", lines({"COM1:", "0", "0", "0", "38400", "0", "0", "0", "0", "ALICE COOPER", "0", "0",
                                             "0", "0", "10", "0", "0", "0", "45", "NG"}));
        machine.writeFile("QUENDRIX.CFG", configFile());
        machine.writeFile("TAGS.TXT", "one\r\ntwo\r\n");
        machine.writeFile("PH/A.ANS", "photo");
        machine.writeFile("PAGE.LOG", "");
        machine.writeFile("DOOR/PAGE.ANS", "PAGE SCREEN");
        machine.writeFile("DOOR/CHAT.ANS", "CHAT SCREEN");
        caller.typeAfter(REASON_PROMPT, "help me\r");
    }

    // Runs the main line to its end; the screen is read at the end, before the exit chain.
    int run()
    {
        try {
            mainLine(door);
        } catch (const pc::ProgramEnd& end) {
            for (int row = 1; row <= 25; ++row) screenAtEnd.push_back(rowText(row));
            attributeAtEnd = machine.pc.video().attribute(0, 0);
            return machine.pc.runExitChain(end.code);
        }
        return -1;
    }
    std::string rowText(int row) const { return screenRowText(machine.pc.video(), row); }

    PromptedLine caller;  // these outlive the machine they are attached to
    TestPc machine;
    PacedKeys sysop{machine.clock};
    Door door{machine.pc};
    std::vector<std::string> screenAtEnd;
    uint8_t attributeAtEnd = 0;
};

TEST_F(MainLineTest, StartupLinesStayLocalAndAnUnansweredPageSignsOff)
{
    std::vector<std::string> startupLines;
    std::vector<uint8_t> startupColours;
    sysop.typeOnceShown([&](const pc::VideoState& video) {
        if (video.character(0, 5) != 'S') return false;
        for (int row = 1; row <= 6; ++row) {
            startupLines.push_back(screenRowText(video, row, 50));
            startupColours.push_back(video.attribute(0, row - 1));
        }
        return true;
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(startupLines, (std::vector<std::string>{"QUENDRIx  version 1.0  Loading...", "Zorbel initialized...",
                                                      "ANSi enabled...", "Reading QUENDRIX.CFG...",
                                                      "Reading TAGS.TXT... 2 Taglines Found...",
                                                      "Scanning for photos in PH\\... 1 Photos Found..."}));
    EXPECT_EQ(startupColours, (std::vector<uint8_t>{0x03, 0x08, 0x08, 0x08, 0x08, 0x08}));
    EXPECT_EQ(screenAtEnd[0], "[QUENDRIx]  version 1.0  The Vantorel");
    EXPECT_EQ(attributeAtEnd, 0x0B);

    const std::string& remote = caller.sent();
    EXPECT_EQ(remote.find("Loading"), std::string::npos);
    EXPECT_EQ(remote.find("Found"), std::string::npos);
    EXPECT_NE(remote.find("PAGE SCREEN"), std::string::npos);
    EXPECT_EQ(remote.find("CHAT SCREEN"), std::string::npos);
    // The caller sees the cleared screen and the banner's colour changes, not its text, and
    // is handed back in plain colours.
    ASSERT_NE(remote.rfind("\x1b[2J"), std::string::npos);
    EXPECT_EQ(remote.substr(remote.rfind("\x1b[2J")),
              "\x1b[2J\x1b[36m\x1b[0;36m\x1b[1;30m\x1b[36m\x1b[0;36m\x1b[1;30m\x1b[36m\x1b[0;36m\x1b[1;30m\x1b[0m");
    EXPECT_NE(machine.readFile("PAGE.LOG").find("ALICE bothered you about: \r\nhelp me\r\n"), std::string::npos);
}

TEST_F(MainLineTest, AnsweredPageOpensTheChatAndKey255EndsWithoutSignOff)
{
    sysop.typeOnceShown([](const pc::VideoState& video) { return video.character(28, 14) == 'P'; });
    sysop.type("x\xff");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(door.caller.displayLevel, 3);  // the drop file said plain text
    EXPECT_EQ(door.status.doorTitle, "QUENDRIx version 1.0  ");
    EXPECT_EQ(screenAtEnd[11].substr(2, 3), "Hi!");
    EXPECT_EQ(screenAtEnd[12].substr(2, 2), "x\xff");
    const std::string& remote = caller.sent();
    EXPECT_NE(remote.find("CHAT SCREEN"), std::string::npos);
    EXPECT_EQ(remote.find("\x1b[2J"), std::string::npos);
}

// A one-minute caller in a chat that idles past the limit: the status row counts down each
// second to 0:00, the caller's key after the limit is drawn like any other, and the sysop's
// /quit then ends the door through the time limit's own end instead of the sign-off.
TEST_F(MainLineTest, AChatOutlastsTheTimeLimitThatThenEndsTheDoorAtTheChatsEnd)
{
    machine.writeFile("DOOR.SYS", lines({"COM1:", "0", "0", "0", "38400", "0", "0", "0", "0", "ALICE COOPER", "0", "0",
                                         "0", "0", "10", "0", "0", "0", "1", "NG"}));
    std::vector<std::string> timesShown;
    bool callerTyped = false;
    auto chatPastTheLimit = [&](const pc::VideoState& video) {
        const std::string time = screenRowText(video, 25).substr(73);
        if (timesShown.empty() || timesShown.back() != time) timesShown.push_back(time);
        if (machine.clock.nowUs() < 90'000'000) return false;
        if (!callerTyped) caller.pushCallerBytes("z");
        callerTyped = true;
        return video.character(CALLER_PANE_LEFT - 1, PANE_TOP_ROW - 1) == 'z';
    };
    sysop.typeOnceShown([](const pc::VideoState& video) { return video.character(28, 14) == 'P'; });
    sysop.type("\r");
    sysop.typeOnceShown(chatPastTheLimit);
    sysop.type("/quit\r");
    EXPECT_EQ(run(), 0);
    ASSERT_GE(timesShown.size(), 55u);
    EXPECT_EQ(timesShown.back(), "0:00");
    for (const char* second : {"0:45", "0:30", "0:15", "0:01"}) {
        EXPECT_NE(std::find(timesShown.begin(), timesShown.end(), second), timesShown.end()) << second;
    }
    EXPECT_EQ(screenAtEnd[PANE_TOP_ROW - 1].substr(CALLER_PANE_LEFT - 1, 1), "z");
    EXPECT_EQ(screenAtEnd[PANE_TOP_ROW + 1].substr(SYSOP_PANE_LEFT - 1, 5), "/quit");
    const std::string& remote = caller.sent();
    const size_t chatAt = remote.find("CHAT SCREEN");
    ASSERT_NE(chatAt, std::string::npos);
    EXPECT_EQ(remote.find("\x1b[2J", chatAt), std::string::npos) << "signed off";
    EXPECT_TRUE(remote.ends_with("\r\n") || remote.ends_with("\r\n\x1b[0m")) << remote.substr(remote.size() - 20);
}

struct PageLogCase {
    const char* name;
    void (*make)(const TestPc&);
    int code;
    std::string line;
};
void PrintTo(const PageLogCase& c, std::ostream* out) { *out << c.name; }

class UnappendablePageLog : public MainLineTest, public ::testing::WithParamInterface<PageLogCase> {};

// A page log the door cannot append to is said before the caller is asked for a reason; the
// page still ends the door on it, as it always has.
TEST_P(UnappendablePageLog, IsSaidBeforeTheCallerIsAsked)
{
    GetParam().make(machine);
    std::string saidWhenAsked;
    sysop.typeOnceShown([&](const pc::VideoState&) {
        const bool asked = caller.sent().find(REASON_PROMPT) != std::string::npos;
        if (saidWhenAsked.empty() && asked) saidWhenAsked = machine.pc.standardError();
        return false;
    });
    EXPECT_EQ(run(), GetParam().code);
    EXPECT_EQ(saidWhenAsked, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Each, UnappendablePageLog,
    ::testing::Values(PageLogCase{"Missing", [](const TestPc& pc) { std::remove(pc.pathOf("PAGE.LOG").c_str()); }, 2,
                                  "PAGE.LOG, the page log, cannot be appended to: file not found; its append will end "
                                  "the door with Runtime error 2\r\n"},
                      PageLogCase{"ADirectory",
                                  [](const TestPc& pc) {
                                      std::remove(pc.pathOf("PAGE.LOG").c_str());
                                      pc.writeFile("PAGE.LOG/inside", "");
                                  },
                                  5,
                                  "PAGE.LOG, the page log, cannot be appended to: access denied; its append will end "
                                  "the door with Runtime error 5\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MainLineTest, MissingConfigurationEndsWithRuntimeError2ThroughTheExitChain)
{
    machine.writeFile("QUENDRIX.CFG", "");
    std::remove(machine.pathOf("QUENDRIX.CFG").c_str());
    EXPECT_EQ(run(), 2);
    bool shown = false;
    for (const std::string& row : screenAtEnd) shown = shown || row == "Runtime error 2";
    EXPECT_TRUE(shown);
    EXPECT_EQ(caller.sent().find("Runtime"), std::string::npos);
}

}  // namespace
