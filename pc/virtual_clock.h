// A clock for tests: time moves only when the machine waits, so a 15-second wait
// costs nothing, and the local date and time start where the test sets them.
#pragma once

#include <cstdint>
#include <span>

#include "pc/attachments.h"

namespace pc {

class VirtualClock : public Clock {
public:
    VirtualClock() = default;
    // The local time now; the day of the week is worked out from the date.
    explicit VirtualClock(const LocalTime& start) { setLocalTime(start); }
    void setLocalTime(const LocalTime& now);
    void advance(uint64_t us) { nowUs_ += us; }
    // How many times the machine slept on its handles, so a test can tell it idled.
    uint64_t waitCalls() const { return waitCalls_; }
    // The timeout the last wait was given (NO_TIMEOUT: none).
    uint64_t lastTimeoutUs() const { return lastTimeoutUs_; }
    static constexpr uint64_t UNTIMED_WAIT_US = 1'000'000;

    uint64_t nowUs() override { return nowUs_; }
    LocalTime localTime() override;
    void waitForEvents(std::span<WaitHandle> handles, uint64_t timeoutUs) override;

private:
    uint64_t nowUs_ = 0;
    // The local time at setUs_, as days since 1970-01-01 and hundredths of the day.
    int64_t startDays_ = 9253;  // 1995-05-03
    uint64_t startHundredths_ = 12 * 360000;
    uint64_t setUs_ = 0;
    uint64_t waitCalls_ = 0;
    uint64_t lastTimeoutUs_ = 0;
};

}  // namespace pc
