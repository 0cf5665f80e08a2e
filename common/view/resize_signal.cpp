// The self-pipe behind watchResizes. A handler may touch only what is async-signal-safe, so
// the pipe's ends are the one file-level record of this unit.
#include "common/view/resize_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace host {
namespace {

std::atomic<int> readEnd{-1};
std::atomic<int> writeEnd{-1};

void onResize(int)
{
    const int saved = errno;
    const char one = 1;
    ssize_t ignored = write(writeEnd.load(), &one, 1);  // a full pipe already says "resized"
    (void)ignored;
    errno = saved;
}

}  // namespace

int watchResizes() noexcept
{
    if (readEnd.load() >= 0) return readEnd.load();
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    writeEnd.store(ends[1]);
    readEnd.store(ends[0]);
    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    return ends[0];
}

bool takeResize() noexcept
{
    const int fd = readEnd.load();
    if (fd < 0) return false;
    bool resized = false;
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) resized = true;
    return resized;
}

}  // namespace host
