// The browsers paired with the console. Each holds a random session id in its own origin's
// storage and shows it as its WebSocket's first message; only the id's SHA-256 is kept, with
// the name of the sysop it was paired for and when it was paired and last seen, so the file
// that keeps them across restarts holds nothing a reader could sign in with. Bounded: the
// longest unseen is forgotten first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct SessionRecord {
    std::string hash;  // SHA-256 of the id, in hex
    std::string name;
    int64_t paired = 0;  // Unix seconds
    int64_t seen = 0;
};

class WebSessions {
public:
    static constexpr size_t MAX_SESSIONS = 32;
    // A phone that has not opened the console for a week pairs again.
    static constexpr int64_t IDLE_LIMIT = 7 * 24 * 3600;

    // A new session of NAME; its id, empty when the random source fails.
    std::string open(std::string_view name, int64_t now);
    // The name of a known, unexpired session id; it is seen now.
    std::optional<std::string> signIn(std::string_view id, int64_t now);
    // Every browser pairs again (the token has changed).
    void clear() { sessions_.clear(); }
    // Ends every session of the sysop NAME; how many there were.
    size_t unpair(std::string_view name) { return std::erase_if(sessions_, [&](const SessionRecord& s) { return s.name == name; }); }
    const std::vector<SessionRecord>& records() const { return sessions_; }
    // The sessions kept in the state file; the expired and the surplus are dropped.
    void restore(std::vector<SessionRecord> records, int64_t now);

private:
    void forgetExpired(int64_t now);
    std::vector<SessionRecord> sessions_;
};

// SHA-256 of TEXT in lower-case hex.
std::string sha256Hex(std::string_view text);

}  // namespace host
