// The host clock.
#include "host/host_clock.h"

#include <time.h>

#include <algorithm>
#include <array>

#include "common/hangup.h"
#include "common/signals.h"
#include "common/wait_set.h"

namespace host {

uint64_t HostClock::nowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

pc::LocalTime HostClock::localTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    pc::LocalTime time;
    time.year = static_cast<uint16_t>(local.tm_year + 1900);
    time.month = static_cast<uint8_t>(local.tm_mon + 1);
    time.day = static_cast<uint8_t>(local.tm_mday);
    time.dayOfWeek = static_cast<uint8_t>(local.tm_wday);
    time.hour = static_cast<uint8_t>(local.tm_hour);
    time.minute = static_cast<uint8_t>(local.tm_min);
    time.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second
    time.hundredths = static_cast<uint8_t>(now.tv_nsec / 10'000'000);
    return time;
}

void HostClock::waitForEvents(std::span<pc::WaitHandle> handles, uint64_t timeoutUs)
{
    WaitSet set;
    std::array<pc::WaitHandle*, WaitSet::MAX_DESCRIPTORS> polled{};
    size_t count = 0;
    for (pc::WaitHandle& handle : handles) {
        // Ready until the wait says otherwise: of a handle it does not watch, nothing is known.
        handle.ready = true;
        if (handle.fd < 0 || count == polled.size()) continue;
        set.add(handle.fd, pollEventsOf(handle));
        polled[count++] = &handle;
    }
    const bool signalled = terminateSignal() != terminateSeen_ || hangupCount() != hangupsSeen_;
    terminateSeen_ = terminateSignal();
    hangupsSeen_ = hangupCount();
    if (signalled) return;
    const auto timeout = timeoutUs == pc::NO_TIMEOUT ? WaitSet::NO_TIMEOUT
                                                     : WaitSet::Timeout(std::min<uint64_t>(timeoutUs, INT64_MAX));
    // A signal is a wake-up like any other: every handle counts as ready, and the machine
    // looks at all its attachments.
    if (set.wait(timeout) == Woke::Signaled) return;
    for (size_t i = 0; i < count; ++i) polled[i]->ready = set.readyFor(i) != 0;
}

}  // namespace host
