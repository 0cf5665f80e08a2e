/*
 * Splits a door's byte stream into messages, keeps the screen its frames add up to, and hands the
 * messages it accepts to the viewers' sinks. feed() applies a frame to the model before passing it
 * on, and join() gives a newcomer the whole screen from that model. The first ending, by notice or
 * hang-up, is final: the viewers are told and let go, and later bytes are ignored.
 */
#include "sysop/web/door_fan_out.h"

#include "sysop/web/web_messages.h"

namespace host {

void ScreenModel::apply(const Frame& frame)
{
    for (const CellChange& cell : frame.cells) cells_[cell.row * pc::VideoState::COLUMNS + cell.column] = cell.look;
    if (frame.statusChanged) status_ = frame.status;
    if (frame.cursorChanged) cursor_ = frame.cursor;
    complete_ = true;
}

Frame ScreenModel::whole() const
{
    Frame frame;
    frame.cells.reserve(cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
        // Undoes the index apply() uses: cell COLUMNS + 3 is column 3 of row 1.
        frame.cells.push_back(CellChange{static_cast<uint8_t>(i % pc::VideoState::COLUMNS),
                                         static_cast<uint8_t>(i / pc::VideoState::COLUMNS), cells_[i]});
    }
    frame.statusChanged = true;
    frame.status = status_;
    frame.cursorChanged = true;
    frame.cursor = cursor_;
    return frame;
}

void DoorFanOut::join(int viewer, Sink sink)
{
    sink(WebMessage{false, doorMessage("viewing", pid_)});
    if (screen_.complete()) {
        std::string message;
        appendMessage(message, AttachMessageType::Frame, encodeFrame(screen_.whole()));
        sink(WebMessage{true, message});
    }
    // Stored last, because the calls above still need sink and the move gives it away.
    viewers_[viewer] = std::move(sink);
}

void DoorFanOut::feed(std::string_view bytes)
{
    if (end_ != End::None) return;
    reader_.feed(bytes);
    AttachMessage message;
    while (end_ == End::None && reader_.next(message)) {
        if (message.type == AttachMessageType::Frame) {
            Frame frame;
            if (!decodeFrame(message.payload, frame)) continue;  // as the attach client: drawn never
            screen_.apply(frame);
        } else if (message.type != AttachMessageType::Bell && message.type != AttachMessageType::Notice) {
            continue;  // the clients' own kinds mean nothing coming from a door
        }
        std::string raw;
        appendMessage(raw, message.type, message.payload);
        toAll(WebMessage{true, raw});
        if (message.type == AttachMessageType::Notice) {
            // Ends the loop, so messages still in the reader are not passed on, and keeps a later
            // hang-up from sending a second ending.
            end_ = End::Taken;
            toAll(WebMessage{false, doorMessage("taken", pid_)});
            viewers_.clear();
        }
    }
    // A stream the reader reports broken ends like a hang-up, after the messages it could still
    // give have gone out.
    if (end_ == End::None && reader_.broken()) doorHungUp();
}

void DoorFanOut::doorHungUp()
{
    if (end_ != End::None) return;
    end_ = End::Ended;
    toAll(WebMessage{false, endedNotice_ ? endedNotice_() : doorMessage("ended", pid_)});
    viewers_.clear();
}

void DoorFanOut::toAll(const WebMessage& message)
{
    // A sink may make its viewer leave (its queue overflowed): walk a copy.
    std::map<int, Sink> viewers = viewers_;
    for (auto& [id, sink] : viewers) sink(message);
}

}  // namespace host
