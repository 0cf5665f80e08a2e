// Slows down whoever guesses tokens: each wrong one from an address doubles the wait before
// its answer, up to a limit, and is forgotten after a quiet while. The wait is the caller's
// alone: the server answers everyone else meanwhile.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace host {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds FIRST_DELAY{500};
    static constexpr std::chrono::milliseconds MAX_DELAY{16000};
    static constexpr std::chrono::minutes FORGET_AFTER{15};
    static constexpr size_t MAX_CLIENTS = 256;

    // Counts a wrong token from CLIENT; how long to wait before answering it.
    std::chrono::milliseconds failed(const std::string& client, Clock::time_point now);

private:
    struct Record {
        std::string client;
        unsigned failures = 0;
        Clock::time_point last;
    };
    std::vector<Record> records_;
};

}  // namespace host
