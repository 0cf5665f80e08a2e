// Which SIGHUPs drop carrier: the console terminal's hang-up does not, any other does. Each
// case runs in a child, since the handlers and the counts are the process's.
#include "common/hangup.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/signals.h"

namespace {

struct HangupCase {
    const char* name;
    bool consoleGoes;     // the console terminal's pty master is closed before the SIGHUP
    bool consoleLetGo;    // and the view has let it go already (the shell's SIGHUP comes later)
    bool consoleClosed;   // the view has closed the terminal (-1 published) while it is fine
    bool carrierDropped;  // carrierHangupCount moved
};

void PrintTo(const HangupCase& hangup, std::ostream* out) { *out << hangup.name; }

class HangupKind : public ::testing::TestWithParam<HangupCase> {};

TEST_P(HangupKind, DropsCarrierUnlessTheConsoleTerminalHungUp)
{
    const HangupCase hangup = GetParam();
    pid_t pid = fork();
    if (pid == 0) {
        // The pty is the child's alone, so closing its master hangs it up.
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(2);
        host::installSignalHandlers();
        host::setConsoleTerminal(slave);
        if (hangup.consoleGoes) close(master);
        if (hangup.consoleLetGo) {
            host::noteConsoleHungUp();
            close(slave);  // its number may come back as anything
        }
        if (hangup.consoleClosed) host::setConsoleTerminal(-1);
        const uint32_t all = host::hangupCount();
        const uint32_t carrier = host::carrierHangupCount();
        raise(SIGHUP);
        const bool counted = host::hangupCount() == all + 1;
        const bool dropped = host::carrierHangupCount() != carrier;
        _exit(counted && dropped == hangup.carrierDropped ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (hangup.carrierDropped ? "the carrier stays" : "the carrier drops");
}

INSTANTIATE_TEST_SUITE_P(
    Hangups, HangupKind,
    ::testing::Values(HangupCase{"SentWhileTheConsoleIsUp", false, false, false, true},
                      HangupCase{"ComingWithTheConsoleHangingUp", true, false, false, false},
                      HangupCase{"AfterTheViewLetTheConsoleGo", true, true, false, false},
                      HangupCase{"AfterTheViewClosedAFineConsole", false, false, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
