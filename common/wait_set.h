// The one way the host sleeps: on descriptors, each with what it waits for, beside the pipe the
// signal handlers write to, until one is ready, the time is up or a signal comes. A signal that
// came just before the sleep still ends it, with no signal mask changed around it.
#pragma once

#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>

namespace host {

enum class Woke {
    Ready,     // a descriptor has what it waits for, or has hung up
    TimeUp,
    Signaled,  // a signal came (or the sleep itself failed): nothing is known of the descriptors
};

class WaitSet {
public:
    using Timeout = std::chrono::microseconds;
    using Deadline = std::chrono::steady_clock::time_point;
    static constexpr Timeout NO_TIMEOUT = Timeout::max();
    static constexpr size_t MAX_DESCRIPTORS = 8;

    // Watches fd for events (POLLIN, POLLOUT); the place that readyFor asks about. A descriptor
    // below 0 is a place that never wakes; past MAX_DESCRIPTORS nothing more is watched.
    size_t add(int fd, short events);
    // Sleeps at most timeout. A signal empties the wake pipe: the flags its handler set say
    // what it asked for.
    Woke wait(Timeout timeout = NO_TIMEOUT);
    Woke waitUntil(Deadline deadline);
    // What the descriptor at place woke for (POLLIN, POLLOUT, POLLHUP, ...); 0 unless the last
    // wait woke Ready.
    short readyFor(size_t place) const { return place < count_ ? fds_[place].revents : short{0}; }

private:
    std::array<pollfd, MAX_DESCRIPTORS + 1> fds_{};  // and the wake pipe
    size_t count_ = 0;
};

}  // namespace host
