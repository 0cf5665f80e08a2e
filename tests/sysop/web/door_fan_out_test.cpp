#include "sysop/web/door_fan_out.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

std::string message(host::AttachMessageType type, std::string_view payload = {})
{
    std::string bytes;
    host::appendMessage(bytes, type, payload);
    return bytes;
}

host::Frame frameOf(std::vector<host::CellChange> cells, const std::string& status = {}, bool withCursor = false)
{
    host::Frame frame;
    frame.cells = std::move(cells);
    frame.statusChanged = !status.empty();
    frame.status = status;
    frame.cursorChanged = withCursor;
    frame.cursor = host::CursorLook{true, 5, 6};
    return frame;
}

host::CellChange cell(uint8_t column, uint8_t row, char32_t glyph, uint8_t foreground = 7)
{
    return host::CellChange{column, row, host::CellLook{glyph, foreground, 1, false}};
}

// What each viewer received.
struct Viewers {
    std::map<int, std::vector<host::WebMessage>> got;
    host::DoorFanOut::Sink sink(int id)
    {
        return [this, id](const host::WebMessage& m) { got[id].push_back(m); };
    }
};

// The frame in a binary message, decoded.
host::Frame decoded(const host::WebMessage& m)
{
    host::AttachReader reader;
    reader.feed(m.data);
    host::AttachMessage attach;
    EXPECT_TRUE(m.binary);
    EXPECT_TRUE(reader.next(attach));
    EXPECT_EQ(attach.type, host::AttachMessageType::Frame);
    host::Frame frame;
    EXPECT_TRUE(host::decodeFrame(attach.payload, frame));
    return frame;
}

TEST(DoorFanOut, EveryViewerGetsTheDoorsMessagesUnchanged)
{
    host::DoorFanOut fanOut(77);
    Viewers viewers;
    fanOut.join(1, viewers.sink(1));
    fanOut.join(2, viewers.sink(2));
    ASSERT_EQ(viewers.got[1].size(), 1u) << "before the door's first frame only: viewing";
    EXPECT_EQ(viewers.got[1][0].data, R"({"pid":77,"type":"viewing"})");
    const std::string frame = message(host::AttachMessageType::Frame, host::encodeFrame(frameOf({cell(0, 0, U'A')}, "Status")));
    const std::string bell = message(host::AttachMessageType::Bell);
    const std::string both = frame + bell;
    fanOut.feed(std::string_view(both).substr(0, 7));  // split anywhere
    fanOut.feed(std::string_view(both).substr(7));
    for (int id : {1, 2}) {
        ASSERT_EQ(viewers.got[id].size(), 3u);
        EXPECT_EQ(viewers.got[id][1].data, frame);
        EXPECT_TRUE(viewers.got[id][1].binary);
        EXPECT_EQ(viewers.got[id][2].data, bell);
    }
    fanOut.leave(1);
    fanOut.feed(bell);
    EXPECT_EQ(viewers.got[1].size(), 3u);
    EXPECT_EQ(viewers.got[2].size(), 4u);
}

TEST(DoorFanOut, AViewerWhoJoinsLateGetsTheWholeScreen)
{
    host::DoorFanOut fanOut(77);
    Viewers viewers;
    fanOut.join(1, viewers.sink(1));
    fanOut.feed(message(host::AttachMessageType::Frame,
                        host::encodeFrame(frameOf({cell(0, 0, U'A', 14), cell(79, 24, U'Z')}, "First", true))));
    fanOut.feed(message(host::AttachMessageType::Frame, host::encodeFrame(frameOf({cell(0, 0, U'\u2591')}))));
    fanOut.feed(std::string("F\x05\x00\x00\x00junk", 10));  // a broken frame is passed over, as the attach client does
    fanOut.join(2, viewers.sink(2));
    ASSERT_EQ(viewers.got[2].size(), 2u);
    EXPECT_EQ(viewers.got[2][0].data, R"({"pid":77,"type":"viewing"})");
    const host::Frame whole = decoded(viewers.got[2][1]);
    ASSERT_EQ(whole.cells.size(), 80u * 25u);
    EXPECT_EQ(whole.cells[0].look.glyph, U'\u2591') << "the later frame over the first";
    EXPECT_EQ(whole.cells[0].look.foreground, 7);
    EXPECT_EQ(whole.cells[80 * 25 - 1].look.glyph, U'Z');
    EXPECT_EQ(whole.cells[1].look.glyph, U' ');
    EXPECT_TRUE(whole.statusChanged);
    EXPECT_EQ(whole.status, "First");
    EXPECT_TRUE(whole.cursorChanged);
    EXPECT_EQ(whole.cursor, (host::CursorLook{true, 5, 6}));
    EXPECT_EQ(viewers.got[1].size(), 3u) << "the first viewer got the door's two good frames, no more";
}

TEST(DoorFanOut, ANoticeMeansTakenAHangUpMeansEnded)
{
    host::DoorFanOut taken(5);
    Viewers viewers;
    taken.join(1, viewers.sink(1));
    taken.join(2, viewers.sink(2));
    taken.feed(message(host::AttachMessageType::Notice, "quendrix: another client has attached to this door"));
    EXPECT_EQ(taken.end(), host::DoorFanOut::End::Taken);
    EXPECT_TRUE(taken.empty());
    for (int id : {1, 2}) {
        ASSERT_EQ(viewers.got[id].size(), 3u);
        EXPECT_EQ(viewers.got[id][2].data, R"({"pid":5,"type":"taken"})");
    }
    host::DoorFanOut ended(6, [] { return std::string(R"({"pid":6,"type":"ended","when":99,"page":"none"})"); });
    ended.join(3, viewers.sink(3));
    ended.doorHungUp();
    EXPECT_EQ(ended.end(), host::DoorFanOut::End::Ended);
    EXPECT_EQ(viewers.got[3].back().data, R"({"pid":6,"type":"ended","when":99,"page":"none"})") << "as the console says";
    host::DoorFanOut broken(7);
    broken.join(4, viewers.sink(4));
    broken.feed(std::string("X\x01\x00\x00\x00?", 6));
    EXPECT_EQ(broken.end(), host::DoorFanOut::End::Ended) << "a socket that speaks something else";
}

}  // namespace
