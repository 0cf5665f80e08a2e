// Child programs of the door on Linux: the upload program, with the caller's line relayed to
// its stdin and stdout through a socket pair, and the sysop's shell on the sysop's terminal.
// Started with an argument vector (never a shell string), in a process group of their own,
// with default signal dispositions and no descriptors but stdio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/attachments.h"

namespace host {

class ProcessRunner final : public pc::ProcessRunner {
public:
    // How long a child has after SIGTERM (or SIGHUP, for the shell) before SIGKILL.
    static constexpr int GRACE_MS = 2000;

    // shell: the program COMMAND.COM stands for; terminalFd: the sysop's terminal, or -1
    // when there is none (then there is no shell to run).
    ProcessRunner(std::string shell, int terminalFd);

    // Returns 0 once the program has run and ended, 2 when it does not exist, 5 when it may
    // not be run, 8 when no process can be made. On carrier loss, or when the machine is
    // asked to end, the child's group gets SIGTERM, then SIGKILL.
    uint16_t run(const std::string& program, const std::vector<std::string>& args, pc::Line* relay) override;
    uint16_t runShell() override;

private:
    std::string shell_;
    int terminalFd_ = -1;
};

}  // namespace host
