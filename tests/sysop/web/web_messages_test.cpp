/*
 * Checks the JSON that passes between the console and its pages, in both directions. Messages to
 * the browser are built from doors and a PageBook, then parsed again, so the tests compare values
 * and not the layout of the text. Requests and sign-ins from the browser go through tables of
 * cases, where each row says whether the text is accepted and, if so, what must be read from it.
 */
#include "sysop/web/web_messages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(WebMessages, TheDoorsAreTextNeverMarkup)
{
    // The second door is in chat but still has a reason set, to show that doorsMessage() leaves it
    // out.
    std::vector<host::RunningDoor> doors{
        {1234, "/x/1234.sock", host::DoorInfo{2, "<b>Jo</b> \"Caller\"", "paging", "help <script>", 1767390000}},
        {1300, "/x/1300.sock", host::DoorInfo{3, "Ann", "in chat", "left over", 1767390100}}};
    const std::string text = host::doorsMessage(doors);
    EXPECT_EQ(text.find("/x/"), std::string::npos) << "no socket path goes to the browser";
    const json message = json::parse(text);
    EXPECT_EQ(message["type"], "doors");
    ASSERT_EQ(message["doors"].size(), 2u);
    EXPECT_EQ(message["doors"][0]["pid"], 1234);
    EXPECT_EQ(message["doors"][0]["node"], 2);
    // The markup arrives unchanged: the message escapes for JSON only, so the page has to show
    // these strings as text.
    EXPECT_EQ(message["doors"][0]["caller"], "<b>Jo</b> \"Caller\"");
    EXPECT_EQ(message["doors"][0]["state"], "paging");
    EXPECT_EQ(message["doors"][0]["reason"], "help <script>");
    EXPECT_EQ(message["doors"][0]["since"], 1767390000);
    EXPECT_EQ(message["doors"][1]["reason"], "") << "a reason only while paging";
}

TEST(WebMessages, AWaitingDoorHasNoNodeButItsLineAndEachDoorItsViewers)
{
    // Both doors here have node 0. The state WAITING_FOR_CALLER is what turns the first one's node
    // into null, while the local call keeps its 0.
    host::DoorInfo waiting{0, "", std::string(host::WAITING_FOR_CALLER)};
    waiting.line = "COM1=listen:0.0.0.0:2323";
    std::vector<host::RunningDoor> doors{{10, "", waiting}, {11, "", host::DoorInfo{0, "LOCAL", "in chat"}}};
    const json message =
        json::parse(host::doorsMessage(doors, {{11, {{"sysop", "anna"}, "anna", "bob", "On my way", "carol"}}}));
    EXPECT_TRUE(message["doors"][0]["node"].is_null());
    EXPECT_EQ(message["doors"][0]["line"], "COM1=listen:0.0.0.0:2323");
    EXPECT_EQ(message["doors"][0]["viewers"], json::array());
    EXPECT_EQ(message["doors"][1]["node"], 0) << "a local call's node 0 is a node";
    EXPECT_EQ(message["doors"][1]["viewers"], json({"sysop", "anna"}));
    EXPECT_EQ(message["doors"][1]["answeredBy"], "anna");
    EXPECT_EQ(message["doors"][1]["reply"], json({{"by", "bob"}, {"text", "On my way"}})) << "whose reply it was";
    EXPECT_EQ(message["doors"][1]["takenOverFrom"], "carol") << "whom anna took the chat from";
    EXPECT_EQ(message["doors"][0]["answeredBy"], "");
    EXPECT_EQ(message["doors"][0]["takenOverFrom"], "");
    EXPECT_TRUE(message["doors"][0]["reply"].is_null());
}

TEST(WebMessages, PagesSayHowTheyEndedAndAnEndedDoorWhen)
{
    host::PageBook book;
    book.observe({{7, "", host::DoorInfo{2, "Ann", "paging", "hi", 100}}});
    const json pages = json::parse(host::pagesMessage(book));
    EXPECT_EQ(pages["pages"][0]["outcome"], "ringing");
    EXPECT_EQ(pages["pages"][0]["pid"], 7);
    EXPECT_EQ(pages["pages"][0]["answeredBy"], "");
    EXPECT_EQ(pages["pages"][0]["message"], "");
    EXPECT_EQ(pages["pages"][0]["messageRead"], false);
    // The result tells whether this Answer took the page. Bob's comes second, gets false and
    // leaves anna's name in place.
    EXPECT_TRUE(book.answered(7, "anna"));
    EXPECT_FALSE(book.answered(7, "bob")) << "the first Answer takes the chat";
    EXPECT_EQ(json::parse(host::pagesMessage(book))["pages"][0]["answeredBy"], "anna");
    // The page's outcome is handed in by the caller; endedMessage() takes no book to look it up
    // in.
    EXPECT_EQ(json::parse(host::endedMessage(7, 1767390000, "called off")),
              json({{"type", "ended"}, {"pid", 7}, {"when", 1767390000}, {"page", "called off"}}));
}

TEST(WebMessages, TextThatIsNotUtf8IsReplacedNotThrown)
{
    // The byte 0xFF never occurs in UTF-8, and nlohmann's dump() throws on such text unless told
    // otherwise. One bad byte in a caller's name would then cost the browser the whole list;
    // instead it becomes U+FFFD, the three bytes EF BF BD.
    std::vector<host::RunningDoor> doors{{1, "", host::DoorInfo{1, "bad \xff byte", "in chat"}}};
    EXPECT_EQ(json::parse(host::doorsMessage(doors))["doors"][0]["caller"], "bad \xEF\xBF\xBD byte");
}

// One row of the request table. In a row that is to be refused only the text counts: its kind, pid
// and detail are fillers that the test does not look at.
struct RequestCase {
    const char* name;
    const char* text;
    bool ok;
    host::RequestKind kind;
    pid_t pid;
    const char* detail;  // the key's name, the reply's line, or the answer's code
};

class WebRequest : public ::testing::TestWithParam<RequestCase> {};
using K = host::RequestKind;

TEST_P(WebRequest, IsReadWithEveryFieldChecked)
{
    host::PageRequest request;
    std::string error;
    ASSERT_EQ(host::parseRequest(GetParam().text, request, error), GetParam().ok) << error;
    // A refusal has to give a reason, and what parseRequest() left in the request is not examined
    // after one.
    if (!GetParam().ok) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(request.kind, GetParam().kind);
    EXPECT_EQ(request.pid, GetParam().pid);
    const K kind = GetParam().kind;
    // Kinds other than Key and Reply are compared by their answer code, so a View, a Leave or an
    // Answer without a code also proves that the code stays empty.
    EXPECT_EQ(kind == K::Key ? request.key : kind == K::Reply ? request.reply : request.answerCode, GetParam().detail);
}

// A reply is made one line: in ReplyOnOneLine the CR, the LF and the escape character each become
// a blank and the ends are trimmed, which gives "two", two blanks, "lines", one blank and "[2J". A
// reply with nothing left after that is refused. PidTooBig is beyond a 32-bit pid_t, whose largest
// value is 2147483647, and must not wrap into some other pid. The name in KeyNameTooLong has 33
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, WebRequest,
    ::testing::Values(RequestCase{"View", R"({"type":"view","pid":1234})", true, K::View, 1234, ""},
                      RequestCase{"Answer", R"({"type":"answer","pid":7})", true, K::Answer, 7, ""},
                      RequestCase{"AnswerWithCode", R"({"type":"answer","pid":7,"code":"c0de"})", true, K::Answer, 7,
                                  "c0de"},
                      RequestCase{"Leave", R"({"type":"leave"})", true, K::Leave, 0, ""},
                      RequestCase{"Key", R"({"type":"key","key":"F7","shift":false,"ctrl":false,"alt":false})", true,
                                  K::Key, 0, "F7"},
                      RequestCase{"KeyWithoutModifiers", R"({"type":"key","key":"a"})", true, K::Key, 0, "a"},
                      RequestCase{"ScrollLock", R"({"type":"scrolllock"})", true, K::ScrollLock, 0, ""},
                      RequestCase{"BrokenJson", R"({"type":"view",)", false, K::Leave, 0, ""},
                      RequestCase{"NotAnObject", R"([1,2])", false, K::Leave, 0, ""},
                      RequestCase{"NoType", R"({"pid":1})", false, K::Leave, 0, ""},
                      RequestCase{"UnknownType", R"({"type":"shell"})", false, K::Leave, 0, ""},
                      RequestCase{"PidAsText", R"({"type":"view","pid":"12"})", false, K::Leave, 0, ""},
                      RequestCase{"PidZero", R"({"type":"view","pid":0})", false, K::Leave, 0, ""},
                      RequestCase{"PidNegative", R"({"type":"view","pid":-5})", false, K::Leave, 0, ""},
                      RequestCase{"PidTooBig", R"({"type":"view","pid":9999999999})", false, K::Leave, 0, ""},
                      RequestCase{"AnswerCodeNotText", R"({"type":"answer","pid":7,"code":5})", false, K::Leave, 0, ""},
                      RequestCase{"KeyCodeInsteadOfName", R"({"type":"key","code":7181})", false, K::Leave, 0, ""},
                      RequestCase{"Reply", R"({"type":"reply","pid":7,"text":"On my way"})", true, K::Reply, 7, "On my way"},
                      RequestCase{"ReplyOnOneLine", R"({"type":"reply","pid":7,"text":" two\r\nlines\u001b[2J "})", true,
                                  K::Reply, 7, "two  lines [2J"},
                      RequestCase{"ReplyWithoutText", R"({"type":"reply","pid":7})", false, K::Leave, 0, ""},
                      RequestCase{"ReplyOfBlanks", R"({"type":"reply","pid":7,"text":" \t "})", false, K::Leave, 0, ""},
                      RequestCase{"ReplyNotText", R"({"type":"reply","pid":7,"text":5})", false, K::Leave, 0, ""},
                      RequestCase{"ReplyWithoutPid", R"({"type":"reply","text":"hi"})", false, K::Leave, 0, ""},
                      RequestCase{"TakeOver", R"({"type":"takeover","pid":7})", true, K::TakeOver, 7, ""},
                      RequestCase{"TakeOverWithoutPid", R"({"type":"takeover"})", false, K::Leave, 0, ""},
                      RequestCase{"TakeOverPidAsText", R"({"type":"takeover","pid":"7"})", false, K::Leave, 0, ""},
                      RequestCase{"Read", R"({"type":"read","pid":7,"when":1767390000})", true, K::Read, 7, ""},
                      RequestCase{"ReadWithoutWhen", R"({"type":"read","pid":7})", false, K::Leave, 0, ""},
                      RequestCase{"ReadWhenAsText", R"({"type":"read","pid":7,"when":"now"})", false, K::Leave, 0, ""},
                      RequestCase{"KeyNameEmpty", R"({"type":"key","key":""})", false, K::Leave, 0, ""},
                      RequestCase{"KeyNameTooLong", R"({"type":"key","key":"abcdefghijklmnopqrstuvwxyz0123456"})",
                                  false, K::Leave, 0, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WebMessages, ARequestOverFourKilobytesIsRefused)
{
    host::PageRequest request;
    std::string error;
    // The padding alone is REQUEST_MAX long, so the JSON around it takes the text over the limit.
    // It is otherwise a well-formed leave, and the error's wording shows that the length was the
    // reason.
    const std::string padded = R"({"type":"leave","pad":")" + std::string(host::REQUEST_MAX, 'x') + "\"}";
    EXPECT_FALSE(host::parseRequest(padded, request, error));
    EXPECT_NE(error.find("longer"), std::string::npos) << error;
}

// One row of the sign-in table. The pairing flag tells a pairing code from a session, and both
// land in the same secret field; neither is looked at in a row that is refused.
struct SignInCase {
    const char* name;
    const char* text;
    bool ok;
    bool pairing;
    const char* secret;
};

class WebSignInMessage : public ::testing::TestWithParam<SignInCase> {};

TEST_P(WebSignInMessage, IsASessionOrAPairingCode)
{
    host::SignInRequest request;
    ASSERT_EQ(host::parseSignIn(GetParam().text, request), GetParam().ok);
    if (!GetParam().ok) return;
    EXPECT_EQ(request.pairing, GetParam().pairing);
    EXPECT_EQ(request.secret, GetParam().secret);
}

// The field must fit the type: a hello that brings a code instead of a session is refused. So is a
// view, though parseRequest() takes it, because it is no sign-in.
INSTANTIATE_TEST_SUITE_P(
    Table, WebSignInMessage,
    ::testing::Values(SignInCase{"Hello", R"({"type":"hello","session":"ab12"})", true, false, "ab12"},
                      SignInCase{"Pair", R"({"type":"pair","code":"cd34"})", true, true, "cd34"},
                      SignInCase{"HelloWithACode", R"({"type":"hello","code":"cd34"})", false, false, ""},
                      SignInCase{"SessionNotText", R"({"type":"hello","session":12})", false, false, ""},
                      SignInCase{"AnyOtherRequest", R"({"type":"view","pid":12})", false, false, ""},
                      SignInCase{"NotJson", "hello", false, false, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WebMessages, SignedInAndNotAsTheProtocolSays)
{
    // The whole object is compared, so an added or renamed field fails too. The ready replies go
    // out with the sign-in, in this order.
    EXPECT_EQ(json::parse(host::signedInMessage("ab", "anna")),
              json({{"type", "signedin"},
                    {"session", "ab"},
                    {"name", "anna"},
                    {"replies", {"Back in 5 minutes", "On my way", "Not now: leave a message"}}}));
    EXPECT_EQ(json::parse(host::signInMessage("used")), json({{"type", "signin"}, {"why", "used"}}));
}

}  // namespace
