// The host clock.
#include "host/host_clock.h"

#include <poll.h>
#include <time.h>

#include <array>

#include "host/hangup.h"
#include "host/signals.h"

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
    constexpr size_t MAX_HANDLES = 8;
    std::array<pollfd, MAX_HANDLES + 1> fds{};
    std::array<pc::WaitHandle*, MAX_HANDLES> polled{};
    nfds_t count = 0;
    for (pc::WaitHandle& handle : handles) {
        // Ready until the poll says otherwise: of a handle it does not watch, nothing is known.
        handle.ready = true;
        if (handle.fd < 0 || count == MAX_HANDLES) continue;
        fds[count].fd = handle.fd;
        fds[count].events = pollEventsOf(handle);
        polled[count++] = &handle;
    }
    const bool signalled = terminateSignal() != terminateSeen_ || hangupCount() != hangupsSeen_;
    terminateSeen_ = terminateSignal();
    hangupsSeen_ = hangupCount();
    if (signalled) return;
    const int wake = signalWakeFd();
    nfds_t watched = count;
    if (wake >= 0) fds[watched++] = pollfd{wake, POLLIN, 0};
    const timespec timeout{static_cast<time_t>(timeoutUs / 1'000'000), static_cast<long>(timeoutUs % 1'000'000) * 1000};
    // A signal (EINTR, or the byte its handler wrote) is a wake-up like any other: every
    // handle counts as ready, and the machine looks at all its attachments.
    if (ppoll(fds.data(), watched, timeoutUs == pc::NO_TIMEOUT ? nullptr : &timeout, nullptr) < 0) return;
    if (wake >= 0 && fds[count].revents != 0) {
        takeSignalWake();
        return;
    }
    for (nfds_t i = 0; i < count; ++i) polled[i]->ready = fds[i].revents != 0;
}

}  // namespace host
