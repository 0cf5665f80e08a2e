// A reply while the page rings, a decline, and what the caller gets when nobody answers:
// nothing (as designed), one line, or a message for the sysop.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/unanswered.h"
#include "door/io/key_input.h"
#include "tests/app/page_fixture.h"

namespace {

// Drives pageSysop with replies from the sysop's side and checks what the caller is shown, which
// states are reported and what lands in MESSAGES.TXT. A test queues its replies in side, each with
// the number of the ask that delivers it and a flag for a decline, sets the rules if it needs
// them, and then starts the page. Without rules an unanswered page ends as designed; Tell adds one
// line, and Message also opens the editor, which is tested by itself at the end through
// readMessage. The reply row is counted from 1.
constexpr int REPLY_ROW = 19;

using UnansweredTest = PageFixture;

struct ReplyCase {
    const char* name;
    std::vector<std::string> replies;  // one a step, from the third
    std::string shown;                 // on the reply row, from column 4
};

class ReplyTest : public PageFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, ShowsOnItsOwnRowOnBothScreensAndThePageGoesOn)
{
    const ReplyCase& c = GetParam();
    int ask = 3;
    // Replies are handed out on asks 3, 4 and so on, so with two of them the second comes a step
    // later and has to replace the first.
    for (const std::string& text : c.replies) side.replies.push_back({ask++, {text, false}});
    line.pushCallerBytes("help me\r");
    pageSysop(door, chat);
    // The row is 74 columns wide, 4 to 77, and has to be blanked past the text: "On my way" needs
    // 65 blanks, which also wipe the longer reply before it. shown may not exceed 74 characters,
    // or the subtraction wraps.
    const std::string row = c.shown + std::string(74 - c.shown.size(), ' ');
    EXPECT_EQ(cells(4, REPLY_ROW, 74), row);
    EXPECT_EQ(attributeAt(4, REPLY_ROW), 0x0F);
    const std::string remote = sent();
    EXPECT_NE(remote.find(row), std::string::npos) << "the caller's screen shows the reply too";
    // ESC is not in this list because the caller's stream is full of position and colour
    // sequences; the screen-clearing one is looked for separately.
    EXPECT_FALSE(std::any_of(remote.begin(), remote.end(), [](char ch) { return ch == '\a' || ch == 0x7F || ch == '\b'; }));
    EXPECT_EQ(remote.find("\x1b[2J"), std::string::npos);
    // The light ran on to the end, and nobody's reply opened the chat.
    EXPECT_FALSE(chat.sysopAnswered);
    EXPECT_EQ(attributeAt(77, 17), 0x0A);
    EXPECT_EQ(cells(28, 15, 26), " FACE IT! N0 SYS0P HERE!  ");
    EXPECT_FALSE(side.reported(pc::CallState::Unanswered)) << "unset, the page ends as designed";
}

// Each control character turns into exactly one blank, so ESC, Bell, DEL and Backspace leave four
// blanks and the harmless "[2J" remains as text. 100 letters are cut to the 74 of the row.
INSTANTIATE_TEST_SUITE_P(
    Page, ReplyTest,
    ::testing::Values(ReplyCase{"Ready", {"Back in 5 minutes"}, "Back in 5 minutes"},
                      ReplyCase{"ControlsAreBlanks", {"\x1b[2J\aHi\x7f\b!"}, " [2J Hi  !"},
                      ReplyCase{"OneRowWide", {std::string(100, 'w')}, std::string(74, 'w')},
                      ReplyCase{"TheLatestStands", {"Back in 5 minutes", "On my way"}, "On my way"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(UnansweredTest, SysopMayStillAnswerAfterHisReply)
{
    side.replies.push_back({2, {"On my way", false}});
    line.pushCallerBytes("help me\r");
    // Waits for the O of the reply in column 4 of row 19, so the key is pressed after the reply is
    // up and not before.
    sysop.typeOnceShown([](const pc::VideoState& video) { return video.character(3, REPLY_ROW - 1) == 'O'; });
    sysop.type("x");
    pageSysop(door, chat);
    EXPECT_TRUE(chat.sysopAnswered);
}

struct EndCase {
    const char* name;
    pc::Unanswered mode;
    bool decline;
    // Lines end with a carriage return and an empty line ends the message, hence the double one in
    // the cases below.
    std::string typed;  // by the caller once unanswered
    std::vector<std::string> said;  // to the caller, in order
    std::string record;             // appended to MESSAGES.TXT; empty: none
};

class EndTest : public PageFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, CallerIsToldAndMayLeaveAMessage)
{
    const EndCase& c = GetParam();
    setRules(c.mode);
    if (c.decline) side.replies.push_back({5, {"Not now: leave a message", true}});
    // Queued before the page starts, because the message is asked for inside pageSysop.
    typeWhenUnanswered(c.typed);
    line.pushCallerBytes("printer on fire\r");
    const uint64_t startUs = machine.clock.nowUs();
    pageSysop(door, chat);
    EXPECT_FALSE(chat.sysopAnswered);
    const uint64_t tookUs = machine.clock.nowUs() - startUs;
    // An undisturbed light needs 14.8 seconds. The comparison works both ways: a decline must
    // finish sooner, even with the message typed, and a page without one must not.
    EXPECT_EQ(tookUs < 74u * 200u * 1000u, c.decline) << "a decline stops the light";
    const std::string remote = sent();
    size_t at = 0;
    for (const std::string& said : c.said) {
        // Each search starts where the previous text was found, so the texts have to appear in the
        // listed order.
        at = remote.find(said, at);
        ASSERT_NE(at, std::string::npos) << said;
    }
    EXPECT_TRUE(side.reported(pc::CallState::Unanswered));
    // The message is reported as left exactly when a record is expected, so a caller who types
    // just Enter yields neither report nor file.
    EXPECT_EQ(side.reported(pc::CallState::MessageLeft), !c.record.empty());
    if (!c.record.empty()) {
        EXPECT_EQ(machine.readFile("MESSAGES.TXT"), c.record);
        // The report joins the lines with a bare newline and no indent; the file ends them with CR
        // LF and indents them by two blanks.
        EXPECT_EQ(side.reports.back().message, "call me back\nat nine");
        EXPECT_EQ(side.reports.back().reason, "printer on fire");
    } else {
        EXPECT_FALSE(std::filesystem::exists(machine.pathOf("MESSAGES.TXT")));
    }
}

// The record opens with an empty line to set it apart from the one before. Unlike PAGE.LOG, its
// date and time are padded with zeros.
const std::string RECORD = "\r\n1995-03-05 09:07:05  node 2  ALICE SMITH\r\nReason: printer on fire\r\n"
                           "  call me back\r\n  at nine\r\n";

INSTANTIATE_TEST_SUITE_P(
    Page, EndTest,
    ::testing::Values(
        EndCase{"DeclinedThenAMessage", pc::Unanswered::Message, true, "call me back\rat nine\r\r",
                {"Not now: leave a message", "The sysop cannot come to the chat now.", "Leave the sysop a message",
                 "call me back", "Thank you: the sysop will get your message."},
                RECORD},
        EndCase{"NoAnswerThenAMessage", pc::Unanswered::Message, false, "call me back\rat nine\r\r",
                {"The sysop did not answer your page.", "Leave the sysop a message", "at nine",
                 "Thank you: the sysop will get your message."},
                RECORD},
        EndCase{"NoAnswerThenNoMessage", pc::Unanswered::Message, false, "\r",
                {"The sysop did not answer your page.", "No message left."}, ""},
        EndCase{"TellOnly", pc::Unanswered::Tell, false, "", {"The sysop did not answer your page."}, ""},
        EndCase{"DeclinedTellOnly", pc::Unanswered::Tell, true, "", {"The sysop cannot come to the chat now."}, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// Unset, a decline ends the page as designed, but the caller has the time to read it first.
TEST_F(UnansweredTest, UnsetADeclineStaysUpToBeReadBeforeTheSignOff)
{
    // The decline comes on the third ask, while the light would have run for 74 steps.
    side.replies.push_back({3, {"Not now: leave a message", true}});
    line.pushCallerBytes("help me\r");
    const uint64_t startUs = machine.clock.nowUs();
    pageSysop(door, chat);
    const uint64_t tookUs = machine.clock.nowUs() - startUs;
    EXPECT_GE(tookUs, WORD_READING_MS * 1000u);
    // The reading time may be exceeded by less than three steps of 200 ms, 600 ms in all, which
    // leaves no room for the light to go on after the decline.
    EXPECT_LT(tookUs, WORD_READING_MS * 1000u + 3u * 200u * 1000u);
    EXPECT_EQ(cells(4, 19, 24), "Not now: leave a message");
    EXPECT_FALSE(side.reported(pc::CallState::Unanswered));
    EXPECT_EQ(sent().find("\x1b[2J"), std::string::npos) << "nothing more is drawn";
}

TEST_F(UnansweredTest, TellSaysOneLineAndAsksNothing)
{
    setRules(pc::Unanswered::Tell);
    line.pushCallerBytes("help me\r");
    pageSysop(door, chat);
    // The word occurs in the prompt, in the thanks and in "No message left.", so its absence rules
    // all three out.
    EXPECT_EQ(sent().find("message"), std::string::npos);
}

TEST_F(UnansweredTest, MessagesAreAppendedAndAFileThatCannotBeWrittenIsSaid)
{
    setRules(pc::Unanswered::Message);
    machine.writeFile("MESSAGES.TXT", "earlier\r\n");
    typeWhenUnanswered("call me back\rat nine\r\r");
    line.pushCallerBytes("printer on fire\r");
    pageSysop(door, chat);
    EXPECT_EQ(machine.readFile("MESSAGES.TXT"), "earlier\r\n" + RECORD);

    // A directory that does not exist: DOS error 3 is "path not found". The file name is put
    // straight behind doorDir, which therefore ends in a backslash.
    chat.doorDir = "NOWHERE\\";
    // Forgets the first page's reports, or its MessageLeft would satisfy the check below.
    side.reports.clear();
    line.pushCallerBytes("printer on fire\r");
    pageSysop(door, chat);
    EXPECT_TRUE(side.reported(pc::CallState::MessageLeft)) << "the sysop's side still gets it";
    EXPECT_NE(machine.pc.standardError().find("cannot keep the caller's message in NOWHERE\\MESSAGES.TXT: DOS error 3"),
              std::string::npos)
        << machine.pc.standardError();
}

struct EditorCase {
    const char* name;
    std::string typed;
    std::vector<std::string> lines;
    // Proves that the editor stops in the right place: what follows the message must still be
    // there for the next readLine.
    std::string left;  // the next line, unread
};

class MessageEditorTest : public PageFixture, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(MessageEditorTest, FiveLinesOfTheReasonsWidthAtMost)
{
    const EditorCase& c = GetParam();
    line.pushCallerBytes(c.typed);
    // readMessage has to run first, since both calls take their bytes from the same line.
    EXPECT_EQ(readMessage(door), c.lines);
    EXPECT_EQ(readLine(door, 80, false), c.left) << "the editor read no further";
}

// The fifth line ends the message without an empty line after it, so "6" stays unread. Of 80
// letters the last six are dropped, not carried over to a second line. In "a", ESC, Bell, blank,
// "b" the two controls become blanks, which makes three.
INSTANTIATE_TEST_SUITE_P(
    Page, MessageEditorTest,
    ::testing::Values(EditorCase{"EmptyLineEndsIt", "one\r\rnext\r", {"one"}, "next"},
                      EditorCase{"FifthLineEndsIt", "1\r2\r3\r4\r5\r6\r", {"1", "2", "3", "4", "5"}, "6"},
                      EditorCase{"LinesAreCutAt74", std::string(80, 'x') + "\r\rnext\r", {std::string(74, 'x')}, "next"},
                      EditorCase{"BackspaceEdits", "ab\bc\r\rnext\r", {"ac"}, "next"},
                      EditorCase{"ControlsAreBlanks", "a\x1b\a b\r\rnext\r", {"a   b"}, "next"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
