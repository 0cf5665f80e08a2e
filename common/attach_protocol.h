// What a door's socket console and the sysop's consoles (the attach client, the web console)
// say to each other. The door sends the renderer's frames, the bell and a parting notice; a
// console sends PC key codes, the Scroll Lock switch, a request to draw everything again and
// a reply to the page. Each message is a type byte, a 32-bit little-endian payload length and
// the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/view/screen_renderer.h"
#include "pc/attachments.h"

namespace host {

enum class AttachMessageType : uint8_t {
    Frame = 'F',       // door -> client: what changed on the screen
    Bell = 'B',        // door -> client: ring the terminal's bell
    Notice = 'N',      // door -> client: a line for the sysop, sent before the door hangs up
    Key = 'K',         // client -> door: a PC key code (scan code << 8 | ASCII)
    ScrollLock = 'S',  // client -> door: toggle Scroll Lock
    Redraw = 'R',      // client -> door: the terminal lost what it showed
    // client -> door: the sysop's reply to the page, shown to the caller while it rings. The
    // payload is 'r' (a reply: the page goes on) or 'd' (a decline: the page ends unanswered)
    // and the text in UTF-8, at most REPLY_BYTES_MAX bytes. The door shows one line of it, in
    // the caller's charset, with every control character a blank. A reply while the door does
    // not page is dropped.
    Reply = 'P',
};

// The ready replies the consoles offer; the last one declines.
inline constexpr std::string_view READY_REPLIES[] = {"Back in 5 minutes", "On my way", "Not now: leave a message"};
inline constexpr std::string_view DECLINE_REPLY = READY_REPLIES[2];
inline constexpr size_t REPLY_BYTES_MAX = 1024;
inline constexpr size_t REPLY_CHARACTERS_MAX = 74;  // the caller's page row

struct AttachMessage {
    AttachMessageType type = AttachMessageType::Notice;
    std::string payload;
};

// A full frame of 2000 cells with the status row is about 18 KB; anything far larger is not
// one of ours.
inline constexpr size_t ATTACH_MESSAGE_MAX = 64 * 1024;

void appendMessage(std::string& out, AttachMessageType type, std::string_view payload = {});

std::string encodeFrame(const Frame& frame);
// False when the payload is not a well-formed frame inside the 80 x 25 cells.
bool decodeFrame(std::string_view payload, Frame& frame);

std::string encodeKey(uint16_t code);
bool decodeKeyCode(std::string_view payload, uint16_t& code);

std::string encodeReply(std::string_view utf8, bool decline);
// A sysop's UTF-8 reply as a console sends it: one line of the page row, every control
// character a blank, without the blanks around it.
std::string replyLine(std::string_view utf8);
// The reply's text in code page 437 ('?' for what it lacks); false when the payload is none.
bool decodeReply(std::string_view payload, pc::SysopReply& reply);

// Splits a byte stream into messages.
class AttachReader {
public:
    void feed(std::string_view bytes);
    // The next whole message; false when none is complete yet, or the stream is broken.
    bool next(AttachMessage& message);
    // A length beyond ATTACH_MESSAGE_MAX or an unknown type: the peer is not speaking this.
    bool broken() const { return broken_; }

private:
    std::string buffer_;
    size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace host
