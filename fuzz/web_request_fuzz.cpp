// What a browser sends the web console, on arbitrary bytes: a WebSocket request or sign-in, a
// request target with its Origin and Host headers, a key's name; and what a door's socket sends
// the fan-out. No crash; a request is either refused with a reason or fully in range (a reply
// one line of the page row that no terminal acts on); no answer sets a cookie or names a path;
// a refusal's log line is one line of printable text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/attach_protocol.h"
#include "common/view/keys.h"
#include "sysop/web/door_fan_out.h"
#include "sysop/web/web_http.h"
#include "sysop/web/web_messages.h"
#include "sysop/web/web_origin.h"

namespace {

// A reply as the caller may see it: one line of at most the page row's width, with no blank at
// either end and no control character (C0, DEL or C1) that a terminal would act on.
bool oneLineOfThePageRow(std::string_view reply)
{
    if (reply.empty() || reply.front() == ' ' || reply.back() == ' ') return false;
    size_t characters = 0;
    for (size_t at = 0; at < reply.size(); ++at) {
        const auto byte = static_cast<uint8_t>(reply[at]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte == 0xC2 && at + 1 < reply.size() && static_cast<uint8_t>(reply[at + 1]) < 0xA0) return false;
        if ((byte & 0xC0) != 0x80) ++characters;
    }
    return characters <= host::REPLY_CHARACTERS_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);

    host::PageRequest request;
    std::string error;
    if (host::parseRequest(input, request, error)) {
        const bool ofOneDoor = request.kind != host::RequestKind::Key && request.kind != host::RequestKind::Leave &&
                               request.kind != host::RequestKind::ScrollLock;
        if (ofOneDoor && request.pid <= 0) std::abort();
        if (request.kind == host::RequestKind::Key && (request.key.empty() || request.key.size() > 32)) std::abort();
        if (request.kind == host::RequestKind::Read && request.when < 0) std::abort();
        if (request.kind == host::RequestKind::Reply && !oneLineOfThePageRow(request.reply)) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    host::SignInRequest signIn;
    if (host::parseSignIn(input, signIn) && signIn.secret.size() > 256) std::abort();
    const host::DecodedKey key = host::decodeKeyName(input, size % 2 == 1, size % 3 == 1, size % 5 == 1);
    if (key.action == host::KeyAction::Key && key.code == 0) std::abort();

    // The input cut in three: target, Origin header, Host header.
    const size_t first = input.find('\n');
    const std::string_view target = input.substr(0, first);
    const std::string_view rest = first == std::string_view::npos ? std::string_view{} : input.substr(first + 1);
    const size_t second = rest.find('\n');
    const std::string_view origin = rest.substr(0, second);
    const std::string_view host = second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);
    host::HttpAnswer answer = host::answerHttp("GET", target, "/nonexistent");
    for (const auto& [name, value] : answer.headers) {
        if (name == "Set-Cookie") std::abort();
    }
    if (answer.status == 404 && answer.body.find('/') != std::string::npos) std::abort();
    const std::string refusal = host::originRefusal(origin, host, size % 2 == 0);
    for (char ch : refusal) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) std::abort();
    }
    if (refusal.empty() != host::originAllowed(origin, host, size % 2 == 0)) std::abort();

    host::DoorFanOut fanOut(1);
    size_t sent = 0;
    fanOut.join(1, [&](const host::WebMessage& message) { sent += message.data.size(); });
    fanOut.feed(input);
    return 0;
}
