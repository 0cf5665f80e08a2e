// What a door's socket console and the sysop's attach client say to each other. The door
// sends the renderer's frames, the bell and a parting notice; the client sends PC key codes,
// the Scroll Lock switch and a request to draw everything again. Each message is a type
// byte, a 32-bit little-endian payload length and the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/view/screen_renderer.h"

namespace host {

enum class AttachMessageType : uint8_t {
    Frame = 'F',       // door -> client: what changed on the screen
    Bell = 'B',        // door -> client: ring the terminal's bell
    Notice = 'N',      // door -> client: a line for the sysop, sent before the door hangs up
    Key = 'K',         // client -> door: a PC key code (scan code << 8 | ASCII)
    ScrollLock = 'S',  // client -> door: toggle Scroll Lock
    Redraw = 'R',      // client -> door: the terminal lost what it showed
};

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
