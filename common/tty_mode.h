// The mode of a descriptor a line borrows from the BBS (stdio, fd:N): non-blocking for the
// run, and raw when it is a terminal (BBSes start doors on a pty, often left cooked), then put
// back as it was found. The saved modes live where a signal handler can reach them.
#pragma once

#include <termios.h>

namespace host {

class TtyMode {
public:
    explicit TtyMode(int fd);
    ~TtyMode();
    TtyMode(const TtyMode&) = delete;
    TtyMode& operator=(const TtyMode&) = delete;

    // Puts the descriptor back; safe to call more than once.
    void restore();

private:
    int fd_ = -1;
    int fileFlags_ = -1;
    bool terminal_ = false;
    termios mode_{};
    int slot_ = -1;  // the copy a signal handler restores from
};

// Async-signal-safe: puts every borrowed descriptor back, the newest first (so two views of
// one terminal end as it was found). For the machine's fatal-signal path.
void restoreLineTerminals() noexcept;

}  // namespace host
