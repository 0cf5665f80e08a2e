// The machine's clock on Linux: CLOCK_MONOTONIC for intervals, the local time zone for the
// time of day, and poll() for the idle sleep.
#pragma once

#include <cstdint>
#include <span>

#include "pc/attachments.h"

namespace host {

class HostClock : public pc::Clock {
public:
    uint64_t nowUs() override;
    pc::LocalTime localTime() override;
    // Returns when a handle is ready, the timeout passes or a signal arrives.
    void waitForEvents(std::span<const pc::WaitHandle> handles, uint64_t timeoutUs) override;
    void spin() override {}
};

}  // namespace host
