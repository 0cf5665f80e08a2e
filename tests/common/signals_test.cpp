// The machine's signals, each in a child process: what ends it, and the terminal it leaves.
#include "common/signals.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/hangup.h"

namespace {

// What runChild learns of its child. The wait status gives signalled and code, the terminal's
// flags compared before and after give modeRestored, and written is what the child sent to the
// terminal. If the pty can't be opened the defaults come back, and their -1 matches no code a test
// expects.
struct Outcome {
    bool signalled = false;
    int code = -1;  // the signal, or the exit code
    bool modeRestored = false;
    std::string written;
};

// Runs `body` in a child that has the handlers installed and a pty as the view's terminal,
// made raw after it was registered.
Outcome runChild(const std::function<int()>& body)
{
    // The parent keeps both ends open until the child is gone, so the mode the child left and the
    // bytes it wrote can still be read afterwards.
    int master = -1;
    int slave = -1;
    Outcome outcome;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return outcome;
    termios found{};
    tcgetattr(slave, &found);
    pid_t pid = fork();
    if (pid == 0) {
        host::installSignalHandlers();
        // The mode handed over is the one found before cfmakeraw, so a restore is told apart from
        // a terminal left raw.
        host::setViewTerminal(slave, found, "<reset>");
        termios raw = found;
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        // _exit skips the exit handlers and stream buffers that fork copied from the test process.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.signalled = WIFSIGNALED(status);
    outcome.code = outcome.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    termios after{};
    tcgetattr(slave, &after);
    // cfmakeraw clears bits in both of these flag words (ECHO and ICANON, ICRNL and IXON), so they
    // match again only once the mode is put back.
    outcome.modeRestored = after.c_lflag == found.c_lflag && after.c_iflag == found.c_iflag;
    // The slave is still open here, so a blocking read would wait forever when the child wrote
    // nothing. Now it fails at once and written stays empty.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) outcome.written.assign(buffer, static_cast<size_t>(n));
    close(master);
    close(slave);
    return outcome;
}

TEST(Signals, TerminateAsksForTheNormalEnd)
{
    Outcome outcome = runChild([] {
        raise(SIGTERM);
        return host::terminateSignal() == SIGTERM ? 0 : 1;
    });
    EXPECT_FALSE(outcome.signalled);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_FALSE(outcome.modeRestored);  // the normal end puts the terminal back, not the handler
}

TEST(Signals, AfterTheNormalEndTheSignalIsRaisedAgain)
{
    // The 3 is returned only if endBySignal comes back; the child would then count as exited and
    // not as signalled.
    Outcome outcome = runChild([] {
        raise(SIGINT);
        host::restoreTerminalsNow();
        host::endBySignal(host::terminateSignal());
        return 3;
    });
    EXPECT_TRUE(outcome.signalled);
    EXPECT_EQ(outcome.code, SIGINT);
}

TEST(Signals, ASecondTerminateEndsAtOnceWithTheTerminalBack)
{
    // The first raise must return for the second to happen, and the second must not return, or the
    // child exits with 3.
    Outcome outcome = runChild([] {
        raise(SIGTERM);
        raise(SIGTERM);
        return 3;
    });
    EXPECT_TRUE(outcome.signalled);
    EXPECT_EQ(outcome.code, SIGTERM);
    EXPECT_TRUE(outcome.modeRestored);
    EXPECT_EQ(outcome.written, "<reset>");
}

TEST(Signals, ACrashPutsTheTerminalBackAndKeepsItsSignal)
{
    Outcome outcome = runChild([] {
        abort();
        return 3;
    });
    EXPECT_TRUE(outcome.signalled);
    EXPECT_EQ(outcome.code, SIGABRT);
    EXPECT_TRUE(outcome.modeRestored);
    EXPECT_EQ(outcome.written, "<reset>");
}

TEST(Signals, HangupDropsTheCarrierAndPipeIsIgnored)
{
    // Reaching the return at all shows that SIGPIPE didn't end the child; a terminateSignal of 0
    // shows that neither signal asked for the end.
    Outcome outcome = runChild([] {
        uint32_t before = host::hangupCount();
        raise(SIGHUP);
        raise(SIGPIPE);
        return host::hangupCount() == before + 1 && host::terminateSignal() == 0 ? 0 : 1;
    });
    EXPECT_FALSE(outcome.signalled);
    EXPECT_EQ(outcome.code, 0);
}

}  // namespace
