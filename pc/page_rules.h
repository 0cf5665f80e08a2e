// The sysop's rules for a page (QUENDRIX_UNANSWERED, QUENDRIX_PAGE_COOLDOWN, QUENDRIX_PAGE_HOURS),
// which the machine hands to the door. All unset, the page is as designed.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// What the caller gets when nobody answers: nothing (as designed), one line, or a message.
enum class Unanswered : uint8_t { AsDesigned, Tell, Message };

// A span of local time in minutes of the day, from (included) to (excluded, 1440 the day's
// end); a span whose end comes before its start crosses midnight.
struct PageSpan {
    uint16_t fromMinute = 0;
    uint16_t toMinute = 0;
    bool operator==(const PageSpan&) const = default;
};

struct PageRules {
    Unanswered unanswered = Unanswered::AsDesigned;
    uint16_t cooldownMinutes = 0;  // 0: none
    std::vector<PageSpan> hours;   // empty: at any time
};

}  // namespace pc
