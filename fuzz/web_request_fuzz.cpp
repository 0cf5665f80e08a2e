// What a browser sends the web console, on arbitrary bytes: a WebSocket request, a request
// target with its Cookie and Origin headers; and what a door's socket sends the fan-out. No
// crash; a request is either refused with a reason or fully in range; no answer without the
// token or a session opens one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/web/door_fan_out.h"
#include "host/web/web_http.h"
#include "host/web/web_messages.h"
#include "host/web/web_origin.h"
#include "host/web/web_sessions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);

    host::PageRequest request;
    std::string error;
    if (host::parseRequest(input, request, error)) {
        if ((request.kind == host::RequestKind::View || request.kind == host::RequestKind::Answer) && request.pid <= 0) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }

    // The input cut in three: target, Cookie header, Origin header.
    const size_t first = input.find('\n');
    const std::string_view target = input.substr(0, first);
    const std::string_view rest = first == std::string_view::npos ? std::string_view{} : input.substr(first + 1);
    const size_t second = rest.find('\n');
    const std::string_view cookie = rest.substr(0, second);
    const std::string_view origin = second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);
    host::WebAccess access;
    access.token = std::string(64, 'a');
    host::HttpAnswer answer = host::answerHttp(host::HttpAsk{"GET", target, cookie, false}, access, "/nonexistent",
                                               host::WebSessions::Clock::time_point{});
    const bool withToken = target.find("token=" + access.token) != std::string_view::npos;
    if (access.sessions.size() != 0 && !withToken) std::abort();
    if (answer.status == 303 && !withToken) std::abort();
    (void)host::cookieValue(cookie, host::SESSION_COOKIE);
    (void)host::originAllowed(origin, cookie, false);

    host::DoorFanOut fanOut(1);
    size_t sent = 0;
    fanOut.join(1, [&](const host::WebMessage& message) { sent += message.data.size(); });
    fanOut.feed(input);
    return 0;
}
