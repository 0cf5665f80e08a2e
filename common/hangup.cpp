// The hangup counts behind noteHangup, and the console terminal they are told apart by: the
// state a signal handler shares.
#include "common/hangup.h"

#include <poll.h>

#include <atomic>
#include <cerrno>

namespace host {

namespace {
std::atomic<uint32_t> hangups{0};
std::atomic<uint32_t> carrierHangups{0};
std::atomic<int> consoleFd{-1};
std::atomic<bool> consoleHungUp{false};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "a signal handler needs a lock-free count");
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler needs a lock-free console terminal");

// The noted flag is asked first because it must hold even after the descriptor is gone. With no
// descriptor set, a SIGHUP counts as a carrier loss.
bool consoleHasHungUp() noexcept
{
    if (consoleHungUp.load()) return true;
    const int fd = consoleFd.load();
    if (fd < 0) return false;
    // This runs inside a signal handler, and poll may overwrite an errno the interrupted code has
    // yet to read.
    const int saved = errno;
    // No events are requested because poll reports POLLHUP regardless; the zero timeout keeps the
    // handler from waiting.
    pollfd request{fd, 0, 0};
    const bool hungUp = poll(&request, 1, 0) > 0 && (request.revents & POLLHUP) != 0;
    errno = saved;
    return hungUp;
}
}  // namespace

void noteHangup() noexcept
{
    hangups.fetch_add(1, std::memory_order_relaxed);
    // Two SIGHUPs after the console has hung up move hangups by 2 and carrierHangups by 0.
    if (!consoleHasHungUp()) carrierHangups.fetch_add(1, std::memory_order_relaxed);
}

uint32_t hangupCount() noexcept
{
    return hangups.load(std::memory_order_relaxed);
}

uint32_t carrierHangupCount() noexcept
{
    return carrierHangups.load(std::memory_order_relaxed);
}

void setConsoleTerminal(int fd) noexcept
{
    // A SIGHUP between these two stores still polls the previous descriptor.
    consoleHungUp.store(false);
    consoleFd.store(fd);
}

void noteConsoleHungUp() noexcept
{
    consoleHungUp.store(true);
}

}  // namespace host
