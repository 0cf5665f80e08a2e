// The hangup count behind noteHangup: the one piece of state a signal handler shares.
#include "host/hangup.h"

#include <atomic>

namespace host {

namespace {
std::atomic<uint32_t> hangups{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "a signal handler needs a lock-free count");
}  // namespace

void noteHangup() noexcept
{
    hangups.fetch_add(1, std::memory_order_relaxed);
}

uint32_t hangupCount() noexcept
{
    return hangups.load(std::memory_order_relaxed);
}

}  // namespace host
