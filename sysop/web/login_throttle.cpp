/*
 * Keeps one failure count per client and turns it into a delay that doubles up to a maximum.
 */
#include "sysop/web/login_throttle.h"

#include <algorithm>

namespace host {

std::chrono::milliseconds LoginThrottle::failed(const std::string& client, Clock::time_point now)
{
    // Erasing before the lookup lets a client that was quiet long enough start again from zero.
    std::erase_if(records_, [&](const Record& r) { return now - r.last > FORGET_AFTER; });
    auto it = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.client == client; });
    if (it == records_.end()) {
        if (records_.size() >= MAX_CLIENTS) {
            records_.erase(std::min_element(records_.begin(), records_.end(),
                                            [](const Record& a, const Record& b) { return a.last < b.last; }));
        }
        records_.push_back({client, 0, now});
        it = records_.end() - 1;
    }
    // The third failure gives 500 * 4 = 2000 ms, the sixth reaches 16000; the cap at 16 keeps the
    // shift small.
    it->failures = std::min(it->failures + 1, 16u);
    it->last = now;
    const auto delay = FIRST_DELAY * (1LL << (it->failures - 1));
    return std::min<std::chrono::milliseconds>(delay, MAX_DELAY);
}

}  // namespace host
