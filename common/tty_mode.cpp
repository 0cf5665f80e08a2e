// Borrowed descriptor modes, kept in a fixed table: a signal handler may read it, so nothing
// in it is allocated and each slot is published by its descriptor alone.
#include "common/tty_mode.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace host {

namespace {

constexpr int FREE = -1;
constexpr int CLAIMED = -2;  // being filled in, not yet to be restored

struct SavedMode {
    std::atomic<int> fd{FREE};
    int fileFlags = 0;
    bool terminal = false;
    termios mode{};
};

// Four lines of at most two descriptors each.
std::array<SavedMode, 8> savedModes;

}  // namespace

TtyMode::TtyMode(int fd) : fd_(fd), fileFlags_(fcntl(fd, F_GETFL))
{
    terminal_ = isatty(fd) && tcgetattr(fd, &mode_) == 0;
    for (size_t i = 0; i < savedModes.size(); ++i) {
        int expected = FREE;
        if (savedModes[i].fd.compare_exchange_strong(expected, CLAIMED)) {
            slot_ = static_cast<int>(i);
            savedModes[i].fileFlags = fileFlags_;
            savedModes[i].terminal = terminal_;
            savedModes[i].mode = mode_;
            savedModes[i].fd.store(fd, std::memory_order_release);
            break;
        }
    }
    if (fileFlags_ >= 0) fcntl(fd, F_SETFL, fileFlags_ | O_NONBLOCK);
    if (terminal_) {
        termios raw = mode_;
        cfmakeraw(&raw);  // no echo, no line editing, no signals, no output translation
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
    }
}

TtyMode::~TtyMode()
{
    restore();
}

void TtyMode::restore()
{
    if (fd_ < 0) return;
    if (slot_ >= 0) savedModes[slot_].fd.store(CLAIMED, std::memory_order_release);
    if (terminal_) tcsetattr(fd_, TCSANOW, &mode_);
    if (fileFlags_ >= 0) fcntl(fd_, F_SETFL, fileFlags_);
    if (slot_ >= 0) savedModes[slot_].fd.store(FREE, std::memory_order_release);
    fd_ = -1;
}

void restoreLineTerminals() noexcept
{
    for (size_t i = savedModes.size(); i-- > 0;) {
        int fd = savedModes[i].fd.load(std::memory_order_acquire);
        if (fd < 0) continue;
        if (savedModes[i].terminal) tcsetattr(fd, TCSANOW, &savedModes[i].mode);
        if (savedModes[i].fileFlags >= 0) fcntl(fd, F_SETFL, savedModes[i].fileFlags);
    }
}

}  // namespace host
