// The page: the reason and its log entry, the running light with the speaker, Scroll Lock,
// and the three ways a page ends.
#include <string>

#include "app/chat.h"
#include "app/page.h"
#include "door/io/key_input.h"
#include "tests/app/app_fixture.h"

namespace {

constexpr int MESSAGE_ROW = 15;

// The text at a 1-based cell of the sysop's screen.
bool showsAt(const pc::VideoState& video, int column, int row, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (video.character(column - 1 + static_cast<int>(i), row - 1) != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
}

class PageTest : public AppFixture {
protected:
    PageTest()
    {
        machine.clock.setLocalTime({.year = 1995, .month = 3, .day = 5, .hour = 9, .minute = 7, .second = 5, .hundredths = 3});
        machine.writeFile("PAGE.LOG", "");
        chat.pageLogPath = "PAGE.LOG";
        door.caller.firstName = "ALICE";
    }
    // The sysop presses his keys once the page message is up.
    void answerWith(std::string_view keys, std::string_view message = "PAGiNG SYS0P, JUST WAiT!")
    {
        std::string shown(message);
        sysop.typeOnceShown([shown](const pc::VideoState& video) { return showsAt(video, 29, MESSAGE_ROW, shown); });
        sysop.type(keys);
    }
};

TEST_F(PageTest, LogEntryIsSixLinesAppendedInOnePiece)
{
    machine.writeFile("PAGE.LOG", "earlier\r\n");
    line.pushCallerBytes("printer on fire\r");
    chat.minReasonLength = 80;
    pageSysop(door, chat);
    EXPECT_EQ(machine.readFile("PAGE.LOG"),
              "earlier\r\n"
              "\r\n"
              "\xDB\xB2\xB1\xB0 QUENDRIx - Version 1.0\r\n"
              "Date: 5/3/1995\r\n"
              "Time: 9:7:5.3\r\n"
              "ALICE bothered you about: \r\n"
              "printer on fire\r\n");
}

struct ReasonCase {
    const char* name;
    int16_t minReasonLength;
    std::string reason;
    bool accepted;
};

class ReasonTest : public PageTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTest, ShortReasonIsLoggedThenRefused)
{
    const ReasonCase& c = GetParam();
    chat.minReasonLength = c.minReasonLength;
    line.pushCallerBytes(c.reason + "\r");
    answerWith("x");
    pageSysop(door, chat);
    EXPECT_EQ(chat.pageReason, c.reason);
    EXPECT_NE(machine.readFile("PAGE.LOG").find(c.reason + "\r\n"), std::string::npos);
    EXPECT_EQ(chat.sysopAnswered, c.accepted);
    EXPECT_EQ(cells(29, MESSAGE_ROW, 23), c.accepted ? "PAGiNG SYS0P, JUST WAiT" : "THAT IS N0T G00D EN0UGH");
    EXPECT_EQ(sent().find(c.accepted ? "PAGiNG" : "G00D"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Page, ReasonTest,
                         ::testing::Values(ReasonCase{"NineAgainstTen", 10, "nine char", false},
                                           ReasonCase{"TenAgainstTen", 10, "ten chars!", true},
                                           ReasonCase{"EmptyAgainstZero", 0, "", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PageTest, UnansweredPageRunsTheLightAlongTheReasonRow)
{
    line.pushCallerBytes("abc\r");
    const uint64_t startUs = machine.clock.nowUs();
    pageSysop(door, chat);
    EXPECT_FALSE(chat.sysopAnswered);
    EXPECT_GE(machine.clock.nowUs() - startUs, 74u * 200u * 1000u);
    EXPECT_EQ(cells(4, 17, 3), "abc");
    for (int column = 4; column <= 77; ++column) EXPECT_EQ(attributeAt(column, 17), 0x0A) << column;
    EXPECT_EQ(attributeAt(78, 17), 0x02);
    EXPECT_EQ(cells(28, MESSAGE_ROW, 26), " FACE IT! N0 SYS0P HERE!  ");
    EXPECT_EQ(attributeAt(30, MESSAGE_ROW), 0x08);
    // One chirp a step, swept down to 1000 Hz by the time the step waits.
    EXPECT_EQ(sysop.tonesStarted(), 74);
    EXPECT_EQ(sysop.lastSoundingTone(), 1000);
    std::string remote = sent();
    EXPECT_EQ(remote.find("FACE IT"), std::string::npos);
    EXPECT_NE(remote.find("\x1b[17;5f\x1b[1;32mb\x1b[0;32mc"), std::string::npos);
}

struct ScrollLockCase {
    bool scrollLock;
    const char* message;
};

class ScrollLockTest : public PageTest, public ::testing::WithParamInterface<ScrollLockCase> {};

TEST_P(ScrollLockTest, ScrollLockSilencesThePageButTheSysopCanAnswer)
{
    if (GetParam().scrollLock) machine.pc.keyboard().toggleScrollLock();
    line.pushCallerBytes("help me\r");
    // He lets the light reach column 10 first.
    sysop.typeOnceShown([](const pc::VideoState& video) { return video.attribute(9, 16) == 0x0A; });
    sysop.type("x");
    pageSysop(door, chat);
    EXPECT_TRUE(chat.sysopAnswered);
    EXPECT_EQ(cells(29, MESSAGE_ROW, 24), GetParam().message);
    EXPECT_EQ(sysop.tonesStarted() > 0, !GetParam().scrollLock);
}

INSTANTIATE_TEST_SUITE_P(Page, ScrollLockTest,
                         ::testing::Values(ScrollLockCase{false, "PAGiNG SYS0P, JUST WAiT!"},
                                           ScrollLockCase{true, "SYS0P PR0BABLY N0T HERE!"}),
                         [](const auto& test) { return test.param.scrollLock ? "ScrollLockOn" : "ScrollLockOff"; });

TEST_F(PageTest, CallerKeyAbandonsThePageAndStaysUnread)
{
    line.pushCallerBytes("help me\rq");
    pageSysop(door, chat);
    EXPECT_FALSE(chat.sysopAnswered);
    EXPECT_EQ(cells(23, MESSAGE_ROW, 34), "PAGiNG TERMiNATED AT USER REQUEST!");
    ASSERT_TRUE(keyWaiting(door));
    EXPECT_EQ(readKey(door), 'q');
}

struct AnswerCase {
    const char* name;
    std::string keys;
    int column;
    int row;
};

class AnswerKeyTest : public PageTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerKeyTest, SysopsAnsweringKeyIsHisFirstKeyInTheChat)
{
    machine.writeFile("CHAT.ANS", "CHAT");
    line.pushCallerBytes("help me\r");
    answerWith(GetParam().keys + "\xff");
    pageSysop(door, chat);
    ASSERT_TRUE(chat.sysopAnswered);
    EXPECT_EQ(endCode([&] {
                  openChatScreenKeepingKeys(door, chat);
                  chatLoop(door, chat);
              }),
              0);
    // The 255 that ends the chat is drawn where the answering key left the cursor.
    EXPECT_EQ(cells(GetParam().column, GetParam().row, 1), "\xff");
}

INSTANTIATE_TEST_SUITE_P(Page, AnswerKeyTest,
                         ::testing::Values(AnswerCase{"Letter", "k", 4, 13}, AnswerCase{"Enter", "\r", 3, 14},
                                           AnswerCase{"Tab", "\t", 12, 13}),
                         [](const auto& param) { return std::string(param.param.name); });

// The sysop's other consoles (attach, the web console's pages list) hear how the page ended.
struct PageEndCase {
    const char* name;
    const char* callerBytes;
    bool sysopAnswers;
    pc::CallState last;
};

class PageEndTest : public PageTest, public ::testing::WithParamInterface<PageEndCase> {};

TEST_P(PageEndTest, IsReportedAsItEnded)
{
    struct RecordingWatch final : pc::CallWatch {
        void callChanged(const pc::CallReport& report) override { states.push_back(report.state); }
        std::vector<pc::CallState> states;
    } watch;
    machine.pc.attachCallWatch(&watch);
    line.pushCallerBytes(GetParam().callerBytes);
    if (GetParam().sysopAnswers) {
        sysop.typeOnceShown([](const pc::VideoState& video) { return video.attribute(5, 16) == 0x0A; });
        sysop.type("x");
    }
    pageSysop(door, chat);
    ASSERT_GE(watch.states.size(), 2u);
    EXPECT_EQ(watch.states[watch.states.size() - 2], pc::CallState::Paging);
    EXPECT_EQ(watch.states.back(), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Page, PageEndTest,
                         ::testing::Values(PageEndCase{"Answered", "help me\r", true, pc::CallState::InChat},
                                           PageEndCase{"Missed", "help me\r", false, pc::CallState::PageMissed},
                                           PageEndCase{"CalledOff", "help me\rq", false, pc::CallState::PageCalledOff}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
