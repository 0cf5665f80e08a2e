// Child programs of the door on Linux: the upload program, with the caller's line relayed to
// its stdin and stdout through a socket pair and its stderr shown on the local screen, and the
// sysop's shell on the sysop's terminal.
// Started with an argument vector (never a shell string), in a process group of their own,
// with default signal dispositions and no descriptors but stdio.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/attachments.h"

namespace host {

class ProcessRunner final : public pc::ProcessRunner {
public:
    // A child's group is asked to end with SIGHUP, then SIGTERM, then SIGKILL, this long apart.
    static constexpr int STOP_STEP_MS = 1000;

    // shell: the program COMMAND.COM stands for; terminalFd: the sysop's terminal, or -1
    // when there is none (then there is no shell to run). sysopAtTerminal, when given, says
    // whether somebody is at that terminal now: a shell on one that nobody reads (a BBS's
    // own pty) would hold the chat with nobody to leave it, so it is not run either.
    ProcessRunner(std::string shell, int terminalFd, std::function<bool()> sysopAtTerminal = {});

    // The error is 0 once the program has run and ended, 2 when it does not exist, 5 when it
    // may not be run, 8 when no process can be made. On carrier loss, SIGHUP, or when the
    // machine is asked to end, the child's group is stopped (and the result says so).
    pc::ProgramResult run(const std::string& program, const std::vector<std::string>& args, pc::Line* relay,
                          pc::ProgramConsole& console) override;
    pc::ProgramResult runShell(pc::Line* caller) override;

private:
    std::string shell_;
    int terminalFd_ = -1;
    std::function<bool()> sysopAtTerminal_;
};

}  // namespace host
