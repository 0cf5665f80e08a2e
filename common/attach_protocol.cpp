// The attach messages in bytes. A frame is: a 16-bit cell count; per cell column, row, the
// glyph as a 32-bit code point, foreground, background, blink; then the status flag with a
// length and its text; then the cursor flag, visible, column, row.
#include "common/attach_protocol.h"

#include <algorithm>
#include <vector>

#include "common/utf8_codec.h"
#include "pc/video.h"

namespace host {
namespace {

constexpr size_t HEADER_BYTES = 5;

void putU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads from the front of a payload; every read past its end fails and stays failed.
struct Cursor {
    std::string_view bytes;
    size_t at = 0;
    bool ok = true;

    uint8_t u8()
    {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return static_cast<uint8_t>(bytes[at++]);
    }
    uint16_t u16()
    {
        uint16_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) value |= uint32_t{u8()} << shift;
        return value;
    }
};

// A glyph the client may hand to its terminal: never a C0 or C1 control.
bool drawable(char32_t glyph)
{
    return glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0) && glyph <= 0x10FFFF;
}

bool printableAscii(std::string_view text)
{
    for (char ch : text) {
        if (ch < 0x20 || ch > 0x7E) return false;
    }
    return true;
}

bool knownType(uint8_t type)
{
    switch (static_cast<AttachMessageType>(type)) {
    case AttachMessageType::Frame:
    case AttachMessageType::Bell:
    case AttachMessageType::Notice:
    case AttachMessageType::Key:
    case AttachMessageType::ScrollLock:
    case AttachMessageType::Redraw:
    case AttachMessageType::Reply: return true;
    }
    return false;
}

}  // namespace

void appendMessage(std::string& out, AttachMessageType type, std::string_view payload)
{
    out.push_back(static_cast<char>(type));
    putU32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
}

std::string encodeFrame(const Frame& frame)
{
    std::string out;
    putU16(out, static_cast<uint16_t>(frame.cells.size()));
    for (const CellChange& cell : frame.cells) {
        out.push_back(static_cast<char>(cell.column));
        out.push_back(static_cast<char>(cell.row));
        putU32(out, static_cast<uint32_t>(cell.look.glyph));
        out.push_back(static_cast<char>(cell.look.foreground));
        out.push_back(static_cast<char>(cell.look.background));
        out.push_back(static_cast<char>(cell.look.blink ? 1 : 0));
    }
    out.push_back(static_cast<char>(frame.statusChanged ? 1 : 0));
    if (frame.statusChanged) {
        std::string_view status = std::string_view(frame.status).substr(0, 255);
        out.push_back(static_cast<char>(status.size()));
        out.append(status);
    }
    out.push_back(static_cast<char>(frame.cursorChanged ? 1 : 0));
    if (frame.cursorChanged) {
        out.push_back(static_cast<char>(frame.cursor.visible ? 1 : 0));
        out.push_back(static_cast<char>(frame.cursor.column));
        out.push_back(static_cast<char>(frame.cursor.row));
    }
    return out;
}

bool decodeFrame(std::string_view payload, Frame& frame)
{
    Cursor in{payload};
    frame = Frame{};
    const uint16_t count = in.u16();
    if (count > pc::VideoState::COLUMNS * pc::VideoState::ROWS) return false;
    frame.cells.reserve(count);
    for (uint16_t i = 0; i < count && in.ok; ++i) {
        CellChange cell;
        cell.column = in.u8();
        cell.row = in.u8();
        cell.look.glyph = static_cast<char32_t>(in.u32());
        cell.look.foreground = in.u8();
        cell.look.background = in.u8();
        cell.look.blink = in.u8() != 0;
        if (cell.column >= pc::VideoState::COLUMNS || cell.row >= pc::VideoState::ROWS || cell.look.foreground > 15 ||
            cell.look.background > 7 || !drawable(cell.look.glyph)) {
            return false;
        }
        frame.cells.push_back(cell);
    }
    frame.statusChanged = in.u8() != 0;
    if (frame.statusChanged) {
        const uint8_t length = in.u8();
        if (in.at + length > payload.size()) return false;
        frame.status = std::string(payload.substr(in.at, length));
        in.at += length;
        if (!printableAscii(frame.status)) return false;
    }
    frame.cursorChanged = in.u8() != 0;
    if (frame.cursorChanged) {
        frame.cursor.visible = in.u8() != 0;
        frame.cursor.column = in.u8();
        frame.cursor.row = in.u8();
        if (frame.cursor.column >= pc::VideoState::COLUMNS || frame.cursor.row >= pc::VideoState::ROWS) return false;
    }
    return in.ok && in.at == payload.size();
}

std::string encodeKey(uint16_t code)
{
    std::string out;
    putU16(out, code);
    return out;
}

bool decodeKeyCode(std::string_view payload, uint16_t& code)
{
    Cursor in{payload};
    code = in.u16();
    return in.ok && in.at == payload.size();
}

std::string encodeReply(std::string_view utf8, bool decline)
{
    return (decline ? "d" : "r") + std::string(utf8.substr(0, REPLY_BYTES_MAX - 1));
}

std::string replyLine(std::string_view utf8)
{
    std::vector<std::string_view> characters;
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[at]);
        const size_t length = std::min<size_t>(lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4, utf8.size() - at);
        // C0, DEL and C1 (U+0080 to U+009F: C2 80 to C2 9F) would act on a terminal.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (lead == 0xC2 && length == 2 && static_cast<uint8_t>(utf8[at + 1]) < 0xA0);
        characters.push_back(control ? std::string_view(" ") : utf8.substr(at, length));
        at += length;
    }
    auto first = std::find_if(characters.begin(), characters.end(), [](std::string_view ch) { return ch != " "; });
    auto last = first + static_cast<std::ptrdiff_t>(std::min<size_t>(characters.end() - first, REPLY_CHARACTERS_MAX));
    while (last != first && *(last - 1) == " ") --last;
    std::string line;
    for (auto ch = first; ch != last; ++ch) line += *ch;
    return line;
}

bool decodeReply(std::string_view payload, pc::SysopReply& reply)
{
    if (payload.empty() || payload.size() > REPLY_BYTES_MAX || (payload[0] != 'r' && payload[0] != 'd')) return false;
    reply = pc::SysopReply{};
    reply.decline = payload[0] == 'd';
    Utf8Decoder state;
    const std::string_view text = payload.substr(1);
    utf8Decode(state, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), reply.text);
    if (state.needed != 0) reply.text.push_back('?');  // a sequence cut at the end
    return true;
}

void AttachReader::feed(std::string_view bytes)
{
    buffer_.erase(0, start_);
    start_ = 0;
    buffer_.append(bytes);
}

bool AttachReader::next(AttachMessage& message)
{
    if (broken_ || buffer_.size() - start_ < HEADER_BYTES) return false;
    Cursor header{std::string_view(buffer_).substr(start_, HEADER_BYTES)};
    const uint8_t type = header.u8();
    const uint32_t length = header.u32();
    if (!knownType(type) || length > ATTACH_MESSAGE_MAX) {
        broken_ = true;
        return false;
    }
    if (buffer_.size() - start_ - HEADER_BYTES < length) return false;
    message.type = static_cast<AttachMessageType>(type);
    message.payload = buffer_.substr(start_ + HEADER_BYTES, length);
    start_ += HEADER_BYTES + length;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

}  // namespace host
