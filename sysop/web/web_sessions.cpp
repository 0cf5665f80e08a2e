// Ids are compared by their hashes as secrets, one by one: there are never more than a few dozen.
#include "sysop/web/web_sessions.h"

#include <openssl/evp.h>

#include <algorithm>

#include "sysop/web/web_token.h"

namespace host {
namespace {

// The count of random bytes asked for each id, not the length of the hex text that open() returns.
constexpr size_t SESSION_BYTES = 32;

}  // namespace

// Returns an empty string when the digest fails, which open() checks before it stores anything.
std::string sha256Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High four bits first, so byte 0xAF gives "af"; SHA-256's 32 bytes make 64 digits, the
        // length loadWebState() insists on.
        hex.push_back(DIGITS[digest[i] >> 4]);
        hex.push_back(DIGITS[digest[i] & 15]);
    }
    return hex;
}

void WebSessions::forgetExpired(int64_t now)
{
    // A session last seen exactly 604800 seconds ago still counts; one second more drops it.
    std::erase_if(sessions_, [&](const SessionRecord& s) { return now - s.seen > IDLE_LIMIT; });
}

std::string WebSessions::open(std::string_view name, int64_t now)
{
    std::string id = randomHex(SESSION_BYTES);
    const std::string hash = sha256Hex(id);
    if (id.empty() || hash.empty()) return {};
    // Expired sessions go first, so a live one makes room only when 32 unexpired ones are held.
    forgetExpired(now);
    if (sessions_.size() >= MAX_SESSIONS) {
        sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(),
                                         [](const SessionRecord& a, const SessionRecord& b) { return a.seen < b.seen; }));
    }
    // The plain id leaves through the return value alone; the record gets its hash.
    sessions_.push_back({hash, std::string(name), now, now});
    return id;
}

std::optional<std::string> WebSessions::signIn(std::string_view id, int64_t now)
{
    if (id.empty()) return std::nullopt;
    // Must come before the search, or an expired id would be found and renewed by the new seen
    // time.
    forgetExpired(now);
    const std::string hash = sha256Hex(id);
    for (SessionRecord& session : sessions_) {
        if (!sameSecret(session.hash, hash)) continue;
        session.seen = now;
        return session.name;
    }
    return std::nullopt;
}

void WebSessions::restore(std::vector<SessionRecord> records, int64_t now)
{
    sessions_ = std::move(records);
    forgetExpired(now);
    // Latest seen first, so that the cut below drops the longest unseen.
    std::sort(sessions_.begin(), sessions_.end(),
              [](const SessionRecord& a, const SessionRecord& b) { return a.seen > b.seen; });
    if (sessions_.size() > MAX_SESSIONS) sessions_.resize(MAX_SESSIONS);
}

}  // namespace host
