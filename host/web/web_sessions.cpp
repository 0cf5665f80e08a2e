// Ids are compared as secrets, one by one: there are never more than a few dozen.
#include "host/web/web_sessions.h"

#include <algorithm>

#include "host/web/web_token.h"

namespace host {
namespace {

constexpr size_t SESSION_BYTES = 32;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string WebSessions::open(Clock::time_point now)
{
    std::string id = randomHex(SESSION_BYTES);
    if (id.empty()) return id;
    std::erase_if(sessions_, [&](const Session& s) { return now - s.lastUse > IDLE_LIMIT; });
    if (sessions_.size() >= MAX_SESSIONS) {
        sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(),
                                         [](const Session& a, const Session& b) { return a.lastUse < b.lastUse; }));
    }
    sessions_.push_back({id, now});
    return id;
}

bool WebSessions::valid(std::string_view id, Clock::time_point now)
{
    if (id.empty()) return false;
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (!sameSecret(it->id, id)) continue;
        if (now - it->lastUse > IDLE_LIMIT) {
            sessions_.erase(it);
            return false;
        }
        it->lastUse = now;
        return true;
    }
    return false;
}

std::string sessionCookie(std::string_view id, bool secure)
{
    return std::string(SESSION_COOKIE) + "=" + std::string(id) + "; Path=/; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

std::string cookieValue(std::string_view header, std::string_view name)
{
    while (!header.empty()) {
        const size_t end = header.find(';');
        std::string_view pair = trimmed(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
            return std::string(trimmed(pair.substr(equals + 1)));
        }
    }
    return {};
}

}  // namespace host
