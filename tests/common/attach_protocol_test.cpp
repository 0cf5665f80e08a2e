// The attach messages: frames survive the trip, and nothing the client would draw outside
// the screen or as a control gets through.
#include "common/attach_protocol.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace {

// Checks the attach messages at three levels: frame payloads encoded and decoded, the reader that
// cuts a byte stream back into messages, and the sysop's replies on their way to code page 437.
// The frame built here is the valid starting point: its first cell sits at the upper limits,
// column 79, row 24, foreground 15 and background 7, and its second at the lower ones. The
// rejection test spoils one field of a fresh copy at a time, so a refusal can be put down to that
// field. The last test takes its frames from a JSON file instead.
host::Frame sampleFrame()
{
    host::Frame frame;
    frame.cells.push_back({79, 24, host::CellLook{U'\u2593', 15, 7, true}});
    frame.cells.push_back({0, 0, host::CellLook{U'A', 0, 0, false}});
    frame.statusChanged = true;
    frame.status = "Scroll Lock: on";
    frame.cursorChanged = true;
    frame.cursor = host::CursorLook{false, 12, 3};
    return frame;
}

TEST(AttachProtocol, FrameRoundTrips)
{
    host::Frame decoded;
    ASSERT_TRUE(host::decodeFrame(host::encodeFrame(sampleFrame()), decoded));
    // Asserted, as the lines below index into the cells.
    ASSERT_EQ(decoded.cells.size(), 2u);
    EXPECT_EQ(decoded.cells[0].column, 79);
    EXPECT_EQ(decoded.cells[0].row, 24);
    EXPECT_EQ(decoded.cells[0].look.glyph, U'\u2593');
    EXPECT_EQ(decoded.cells[0].look.foreground, 15);
    EXPECT_EQ(decoded.cells[0].look.background, 7);
    EXPECT_TRUE(decoded.cells[0].look.blink);
    EXPECT_EQ(decoded.status, "Scroll Lock: on");
    EXPECT_TRUE(decoded.cursorChanged);
    EXPECT_EQ(decoded.cursor, (host::CursorLook{false, 12, 3}));

    // A frame without any change is still a valid payload and must come back empty, not be
    // refused.
    host::Frame quiet;
    ASSERT_TRUE(host::decodeFrame(host::encodeFrame(host::Frame{}), quiet));
    EXPECT_TRUE(quiet.empty());
}

TEST(AttachProtocol, RejectsFramesThatWouldDrawOutsideOrControls)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*spoil)(host::Frame&);
    };
    // The numeric limits are tried one past the highest valid value: 79 columns, 24 rows, colours
    // 15 and 7, and U+10FFFF for a glyph. A C1 code such as 9Bh counts as a control just as ESC
    // does, because terminals may take it for the start of a sequence.
    const Case cases[] = {
        {"column 80", [](host::Frame& f) { f.cells[0].column = 80; }},
        {"row 25", [](host::Frame& f) { f.cells[0].row = 25; }},
        {"foreground 16", [](host::Frame& f) { f.cells[0].look.foreground = 16; }},
        {"background 8", [](host::Frame& f) { f.cells[0].look.background = 8; }},
        {"ESC as a glyph", [](host::Frame& f) { f.cells[0].look.glyph = 0x1B; }},
        {"C1 CSI as a glyph", [](host::Frame& f) { f.cells[0].look.glyph = 0x9B; }},
        {"beyond Unicode", [](host::Frame& f) { f.cells[0].look.glyph = 0x110000; }},
        {"ESC in the status", [](host::Frame& f) { f.status = "a\x1b[2Jb"; }},
        {"cursor off the screen", [](host::Frame& f) { f.cursor.row = 30; }},
    };
    for (const Case& c : cases) {
        host::Frame frame = sampleFrame();
        c.spoil(frame);
        host::Frame decoded;
        // The encoder has to pass the bad value through, so that it is the decoder that turns it
        // down.
        EXPECT_FALSE(host::decodeFrame(host::encodeFrame(frame), decoded)) << c.what;
    }
    const std::string good = host::encodeFrame(sampleFrame());
    host::Frame decoded;
    // The decoder must use up the payload exactly: one byte less and one byte more are both
    // errors.
    EXPECT_FALSE(host::decodeFrame(good.substr(0, good.size() - 1), decoded)) << "cut short";
    EXPECT_FALSE(host::decodeFrame(good + "x", decoded)) << "trailing bytes";
}

TEST(AttachProtocol, ReaderJoinsSplitMessagesAndRejectsForeignStreams)
{
    std::string stream;
    host::appendMessage(stream, host::AttachMessageType::Key, host::encodeKey(0x4400));
    host::appendMessage(stream, host::AttachMessageType::Bell);
    host::AttachReader reader;
    host::AttachMessage message;
    std::vector<host::AttachMessage> got;
    // One byte at a time is the hardest split, cutting inside every header and payload. The reader
    // is drained after each byte, and as the view points at a loop variable, feed has to take the
    // byte over before the next turn.
    for (char byte : stream) {
        reader.feed(std::string_view(&byte, 1));
        while (reader.next(message)) got.push_back(message);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, host::AttachMessageType::Key);
    uint16_t code = 0;
    ASSERT_TRUE(host::decodeKeyCode(got[0].payload, code));
    EXPECT_EQ(code, 0x4400);
    EXPECT_EQ(got[1].type, host::AttachMessageType::Bell);
    // A message without a payload must be complete as soon as its header is.
    EXPECT_TRUE(got[1].payload.empty());
    EXPECT_FALSE(reader.broken());

    host::AttachReader foreign;
    // An HTTP request plays the foreign client. next() returning false could also mean that more
    // bytes are needed; broken() tells the two apart.
    foreign.feed("GET / HTTP/1.0\r\n");
    EXPECT_FALSE(foreign.next(message));
    EXPECT_TRUE(foreign.broken());

    host::AttachReader huge;
    // The length 5 is spelled out because the last byte is NUL, at which a string built from the
    // bare literal would stop.
    huge.feed(std::string("F\xFF\xFF\xFF\x00", 5));
    EXPECT_FALSE(huge.next(message));
    EXPECT_TRUE(huge.broken()) << "a length past the limit is refused before anything is buffered";
}

struct ReplyCase {
    const char* name;
    // The first byte gives the kind, r for a reply; the text after it is UTF-8.
    std::string payload;
    bool valid;
    std::string text;  // CP437
    bool decline;
};

class ReplyPayloadTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyPayloadTest, DecodesToCodePage437)
{
    const ReplyCase& c = GetParam();
    pc::SysopReply reply;
    ASSERT_EQ(host::decodeReply(c.payload, reply), c.valid);
    // After a refusal the contents of reply are not looked at.
    if (!c.valid) return;
    EXPECT_EQ(reply.text, c.text);
    EXPECT_EQ(reply.decline, c.decline);
}

// An empty reply is valid, but a payload without the kind byte is not. A UTF-8 sequence cut off
// after C3h becomes a question mark and does not spoil the rest. The box corners U+2554 and U+2557
// map to C9h and BBh. The limit includes the kind byte, so r plus REPLY_BYTES_MAX letters is one
// byte too long.
INSTANTIATE_TEST_SUITE_P(
    AttachProtocol, ReplyPayloadTest,
    ::testing::Values(ReplyCase{"Reply", host::encodeReply("On my way", false), true, "On my way", false},
                      ReplyCase{"Decline", host::encodeReply(host::DECLINE_REPLY, true), true, "Not now: leave a message", true},
                      ReplyCase{"Empty", "r", true, "", false},
                      ReplyCase{"CutSequence", "r\xC3", true, "?", false},
                      ReplyCase{"Box", "r\xE2\x95\x94\xE2\x95\x97", true, "\xC9\xBB", false},
                      ReplyCase{"NoKind", "", false, "", false},
                      ReplyCase{"UnknownKind", "xhello", false, "", false},
                      ReplyCase{"TooLong", "r" + std::string(host::REPLY_BYTES_MAX, 'a'), false, "", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(AttachProtocol, EncodedReplyIsBounded)
{
    // The encoder shortens an overlong text to fit, kind byte included, so what it produces stays
    // within the limit that decodeReply enforces.
    EXPECT_EQ(host::encodeReply(std::string(5000, 'a'), false).size(), host::REPLY_BYTES_MAX);
    host::AttachReader reader;
    std::string bytes;
    host::appendMessage(bytes, host::AttachMessageType::Reply, host::encodeReply("hi", false));
    reader.feed(bytes);
    host::AttachMessage message;
    ASSERT_TRUE(reader.next(message)) << "a known type";
    EXPECT_EQ(message.type, host::AttachMessageType::Reply);
}

struct ReplyLineCase {
    const char* name;
    std::string typed;  // UTF-8, as a browser sends it
    std::string sent;
};

// Needed for characters of several bytes, since the string constructor can repeat a single char at
// most. Zero times gives an empty string.
std::string repeated(std::string_view text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

class ReplyLineTest : public ::testing::TestWithParam<ReplyLineCase> {};

TEST_P(ReplyLineTest, IsOneLineOfThePageRowWithoutControls)
{
    EXPECT_EQ(host::replyLine(GetParam().typed), GetParam().sent);
}

// Each control becomes one blank before the ends are trimmed: CR and LF leave two blanks in the
// middle, while the DEL at the end disappears. U+009B is one character in two bytes and leaves one
// blank; its literal is split because the 1 after it would be read as another hex digit. U+00A0,
// just above the C1 range, is kept. 80 box corners of three bytes each are cut by characters, so
// none is split.
INSTANTIATE_TEST_SUITE_P(
    AttachProtocol, ReplyLineTest,
    ::testing::Values(ReplyLineCase{"Ready", "Back in 5 minutes", "Back in 5 minutes"},
                      ReplyLineCase{"Trimmed", "  On my way \t", "On my way"},
                      ReplyLineCase{"LineBreaksAndEscape", "a\r\nb\x1B[2Jc\x7F", "a  b [2Jc"},
                      ReplyLineCase{"C1Control", "x\xC2\x9B" "1my", "x 1my"},
                      ReplyLineCase{"KeepsLatin1", "caf\xC3\xA9 \xC2\xA0ok", "caf\xC3\xA9 \xC2\xA0ok"},
                      ReplyLineCase{"CutAtThePageRow", std::string(100, 'a'), std::string(host::REPLY_CHARACTERS_MAX, 'a')},
                      ReplyLineCase{"CutCountsCharactersNotBytes", repeated("\xE2\x95\x94", 80),
                                    repeated("\xE2\x95\x94", host::REPLY_CHARACTERS_MAX)},
                      ReplyLineCase{"OnlyControls", "\r\n\t", ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The frame cases that the browser's decoder is tried with too: one decoder's reading is the
// other's.
TEST(AttachProtocol, FramesAsTheSharedCasesSay)
{
    std::ifstream in(std::string(QUENDRIX_TEST_DATA) + "/attach_frames.json");
    ASSERT_TRUE(in) << "tests/data/attach_frames.json";
    const nlohmann::json cases = nlohmann::json::parse(in);
    // An empty or nearly empty list would let the loop below pass without testing anything.
    ASSERT_GT(cases["frames"].size(), 10u);
    for (const nlohmann::json& c : cases["frames"]) {
        const std::string name = c["name"];
        const std::string hex = c["payload"];
        std::string payload;
        // Two hex digits make a byte: "1b" becomes 27. The bound i + 1 keeps substr on whole
        // pairs, so an odd last digit is ignored.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) payload.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        host::Frame frame;
        const bool decoded = host::decodeFrame(payload, frame);
        // A null under "decoded" says that the payload must be refused, and there is then nothing
        // to compare.
        ASSERT_EQ(decoded, !c["decoded"].is_null()) << name;
        if (!decoded) continue;
        const nlohmann::json& want = c["decoded"];
        ASSERT_EQ(frame.cells.size(), want["cells"].size()) << name;
        for (size_t i = 0; i < frame.cells.size(); ++i) {
            const host::CellChange& cell = frame.cells[i];
            const nlohmann::json& w = want["cells"][i];
            EXPECT_EQ(cell.column, w["column"]) << name;
            EXPECT_EQ(cell.row, w["row"]) << name;
            // Turns the char32_t into a plain integer, which is how the JSON holds the glyph.
            EXPECT_EQ(static_cast<uint32_t>(cell.look.glyph), w["glyph"]) << name;
            EXPECT_EQ(cell.look.foreground, w["foreground"]) << name;
            EXPECT_EQ(cell.look.background, w["background"]) << name;
            EXPECT_EQ(cell.look.blink, w["blink"]) << name;
        }
        // Null means that the frame leaves the status alone, which differs from setting it to an
        // empty text. The key has to be present in the file even so, as reading a missing key from
        // a const JSON object is undefined. The same goes for the cursor.
        EXPECT_EQ(frame.statusChanged, !want["status"].is_null()) << name;
        if (frame.statusChanged) {
            EXPECT_EQ(frame.status, want["status"]) << name;
        }
        EXPECT_EQ(frame.cursorChanged, !want["cursor"].is_null()) << name;
        if (frame.cursorChanged) {
            EXPECT_EQ(frame.cursor.visible, want["cursor"]["visible"]) << name;
            EXPECT_EQ(frame.cursor.column, want["cursor"]["column"]) << name;
            EXPECT_EQ(frame.cursor.row, want["cursor"]["row"]) << name;
        }
    }
}

}  // namespace
