#include "common/wait_set.h"

#include <time.h>

#include <algorithm>

#include "common/signals.h"

namespace host {

size_t WaitSet::add(int fd, short events)
{
    if (count_ == MAX_DESCRIPTORS) return count_;
    fds_[count_] = pollfd{fd, events, 0};
    return count_++;
}

Woke WaitSet::wait(Timeout timeout)
{
    const int wake = signalWakeFd();
    nfds_t watched = count_;
    if (wake >= 0) fds_[watched++] = pollfd{wake, POLLIN, 0};
    const Timeout left = std::max(timeout, Timeout::zero());
    const timespec limit{static_cast<time_t>(left.count() / 1'000'000), static_cast<long>(left.count() % 1'000'000) * 1000};
    const int ready = ppoll(fds_.data(), watched, timeout == NO_TIMEOUT ? nullptr : &limit, nullptr);
    const bool signaled = ready < 0 || (wake >= 0 && fds_[count_].revents != 0);
    if (signaled) {
        takeSignalWake();
        for (size_t i = 0; i < count_; ++i) fds_[i].revents = 0;
        return Woke::Signaled;
    }
    return ready == 0 ? Woke::TimeUp : Woke::Ready;
}

Woke WaitSet::waitUntil(Deadline deadline)
{
    return wait(std::chrono::ceil<Timeout>(deadline - std::chrono::steady_clock::now()));
}

}  // namespace host
