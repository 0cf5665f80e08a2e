// The machine's clock on Linux: CLOCK_MONOTONIC for intervals, the local time zone for the
// time of day, and the host's wait set on the handles for the idle sleep.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

#include "pc/attachments.h"

namespace host {

// What poll() waits for on a handle.
inline short pollEventsOf(const pc::WaitHandle& handle)
{
    return static_cast<short>((handle.wantRead ? POLLIN : 0) | (handle.wantWrite ? POLLOUT : 0));
}

class HostClock : public pc::Clock {
public:
    uint64_t nowUs() override;
    pc::LocalTime localTime() override;
    // Returns when a handle is ready, the timeout passes or a signal arrives, and marks the
    // ready handles (all of them after a signal). A signal that came since the last wait,
    // however close before this one, ends it at once.
    void waitForEvents(std::span<pc::WaitHandle> handles, uint64_t timeoutUs) override;

private:
    int terminateSeen_ = 0;
    uint32_t hangupsSeen_ = 0;
};

}  // namespace host
