// Signal handlers. The state they share has to be reachable from a handler, so it is the
// one file-level record of the host layer; handlers touch only sig_atomic_t and atomics.
#include "common/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "common/hangup.h"
#include "common/tty_mode.h"

namespace host {
namespace {

constexpr std::array<int, 8> FATAL_SIGNALS{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

struct SignalState {
    volatile sig_atomic_t terminateSignal = 0;
    std::atomic<int> viewFd{-1};
    termios viewMode{};
    std::array<char, 256> resetBytes{};
    size_t resetLength = 0;
    std::array<struct sigaction, NSIG> previous{};
    std::array<int, 2> wake{-1, -1};  // the read end is in every wait's poll
};
SignalState state;

// A byte in the pipe wakes a wait whose look at the flags came just before the signal.
void wakeWaits() noexcept
{
    const int saved = errno;
    if (state.wake[1] >= 0) {
        ssize_t ignored = write(state.wake[1], "", 1);  // a full pipe already wakes
        (void)ignored;
    }
    errno = saved;
}

void onTerminate(int signo)
{
    if (state.terminateSignal != 0) {
        // Asked twice: the exit chain is taking too long or is stuck. End now.
        restoreTerminalsNow();
        signal(signo, SIG_DFL);
        raise(signo);
        return;
    }
    state.terminateSignal = signo;
    wakeWaits();
}

void onHangup(int)
{
    noteHangup();
    wakeWaits();
}

void onFatal(int signo)
{
    restoreTerminalsNow();
    sigaction(signo, &state.previous[signo], nullptr);
    raise(signo);  // blocked until this handler returns, then taken by the previous action
}

void handle(int signo, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking wait wakes up and the machine sees the signal
    sigaction(signo, &action, &state.previous[signo]);
}

}  // namespace

void installSignalHandlers()
{
    if (state.wake[0] < 0 && pipe2(state.wake.data(), O_NONBLOCK | O_CLOEXEC) != 0) state.wake = {-1, -1};
    handle(SIGINT, onTerminate);
    handle(SIGTERM, onTerminate);
    handle(SIGHUP, onHangup);
    for (int signo : FATAL_SIGNALS) handle(signo, onFatal);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);  // past ulimit -f a write fails with EFBIG, the door's runtime error
}

int signalWakeFd() noexcept { return state.wake[0]; }

void takeSignalWake() noexcept
{
    char bytes[64];
    while (state.wake[0] >= 0 && read(state.wake[0], bytes, sizeof bytes) > 0) {
    }
}

int terminateSignal() noexcept { return state.terminateSignal; }

void setViewTerminal(int fd, const termios& mode, std::string_view resetBytes) noexcept
{
    state.viewFd.store(-1);
    state.viewMode = mode;
    state.resetLength = std::min(resetBytes.size(), state.resetBytes.size() - 1);
    std::memcpy(state.resetBytes.data(), resetBytes.data(), state.resetLength);
    state.viewFd.store(fd);
}

void clearViewTerminal() noexcept { state.viewFd.store(-1); }

void restoreTerminalsNow() noexcept
{
    int fd = state.viewFd.load();
    if (fd >= 0) {
        ssize_t ignored = write(fd, state.resetBytes.data(), state.resetLength);
        (void)ignored;
        tcsetattr(fd, TCSANOW, &state.viewMode);
    }
    restoreLineTerminals();
}

void endBySignal(int signo)
{
    signal(signo, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signo);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
    raise(signo);
}

}  // namespace host
