// The connections that have not signed in (plain HTTP, a WebSocket before its first
// message) are bounded: a new one past the cap sheds the one idle the longest, so a flood of
// idle connections never keeps out a browser that comes to sign in, and never takes the
// descriptors that the signed-in ones need.
#pragma once

#include <chrono>
#include <functional>
#include <map>

namespace host {

class ConnectionCap {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t MAX_UNSIGNED = 64;

    explicit ConnectionCap(size_t limit = MAX_UNSIGNED) : limit_(limit) {}

    // A new connection; SHED closes it when it must go. Its id. Sheds one first when full.
    int add(std::function<void()> shed, Clock::time_point now);
    // It did something: it is not idle.
    void touch(int id, Clock::time_point now);
    // It closed or signed in.
    void remove(int id) { connections_.erase(id); }
    // Sheds the one idle the longest; false when there is none.
    bool shedOldest();
    size_t size() const { return connections_.size(); }

private:
    struct Connection {
        std::function<void()> shed;
        Clock::time_point active;
    };
    size_t limit_;
    std::map<int, Connection> connections_;
    int next_ = 1;
};

}  // namespace host
