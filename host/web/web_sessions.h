// The browsers that have shown the token: each holds a random session id in a cookie, kept
// here with when it was last used. Bounded: the oldest is forgotten first.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr std::string_view SESSION_COOKIE = "quendrix_session";

class WebSessions {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t MAX_SESSIONS = 32;
    // A phone that has not opened the console for a week shows the token again.
    static constexpr std::chrono::hours IDLE_LIMIT{24 * 7};

    // A new session's id; empty when the random source fails.
    std::string open(Clock::time_point now);
    // A known, unexpired id; its idle time starts again.
    bool valid(std::string_view id, Clock::time_point now);
    // Every browser shows the token again (it has changed).
    void clear() { sessions_.clear(); }
    size_t size() const { return sessions_.size(); }

private:
    struct Session {
        std::string id;
        Clock::time_point lastUse;
    };
    std::vector<Session> sessions_;
};

// The Set-Cookie value for a session: never readable by the page's scripts, never sent by
// another site's request, over TLS only when the console is reached by TLS.
std::string sessionCookie(std::string_view id, bool secure);
// The value of the cookie NAME in a Cookie header; empty when it is not there.
std::string cookieValue(std::string_view header, std::string_view name);

}  // namespace host
