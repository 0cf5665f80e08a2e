// The console's answers to plain HTTP requests, apart from the library that carries them: the
// token login, the page with a session, the short page without one, the static files.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/web/web_sessions.h"

namespace host {

struct HttpAsk {
    std::string_view method;
    std::string_view target;  // path and query
    std::string_view cookie;  // the Cookie header
    bool secure = false;      // reached by TLS, here or at a proxy in front
};

struct HttpAnswer {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides those of every answer
    bool wrongToken = false;  // to be slowed down before it goes out
};

// The headers every answer carries.
std::vector<std::pair<std::string, std::string>> commonHeaders();

struct WebAccess {
    std::string token;
    WebSessions sessions;
};

// The path of a target, without its query.
std::string_view targetPath(std::string_view target);
// The session cookie of a request names a live session.
bool hasSession(WebAccess& access, std::string_view cookieHeader, WebSessions::Clock::time_point now);

HttpAnswer answerHttp(const HttpAsk& ask, WebAccess& access, const std::string& webRoot,
                      WebSessions::Clock::time_point now);

}  // namespace host
