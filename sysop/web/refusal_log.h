// One line on the console's log (stderr, the journal under a unit) for each thing it refuses,
// saying what and why, but at most one line a minute for each kind: a flood of refusals says
// how many there were instead of filling the disk.
#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

namespace host {

class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds QUIET{60};

    explicit RefusalLog(std::ostream& err) : err_(err) {}
    // KIND groups refusals for the rate limit; LINE says what was refused and why.
    void refused(std::string_view kind, std::string_view line, Clock::time_point now);

private:
    struct Said {
        Clock::time_point last;
        unsigned untold = 0;
    };
    std::ostream& err_;
    std::map<std::string, Said, std::less<>> said_;
};

}  // namespace host
