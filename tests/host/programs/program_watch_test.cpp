// The end a signal asks for, each case in a child process (the signal state is the process's).
#include "host/programs/program_watch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/signals.h"
#include "tests/pc/fake_view.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

namespace {

// Runs the body in a child with the machine's handlers; its exit code comes back.
int inChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        host::installSignalHandlers();
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// COM1 opened as a DOS driver opens it: its interrupts enabled and OUT2 raised.
void openCom1(pc::Pc& pc)
{
    pc.outb(0x3F8 + pc::uart_reg::IER, 0x0D);
    pc.outb(0x3F8 + pc::uart_reg::MCR, 0x0B);
}

// 1 when present() ended the program, 0 when it did not.
int ends(host::ProgramWatch& watch, pc::Pc& pc)
{
    try {
        watch.present(pc.video(), false);
    } catch (const pc::ProgramEnd& end) {
        return end.code == 0 ? 1 : 9;
    }
    return 0;
}

TEST(ProgramWatch, TerminateEndsTheDoorOnceOutsideInterruptsOff)
{
    EXPECT_EQ(inChild([] {
                  TestPc test;
                  host::ProgramWatch watch(test.pc, nullptr);
                  if (ends(watch, test.pc) != 0) return 1;
                  raise(SIGTERM);
                  test.pc.cli();
                  if (ends(watch, test.pc) != 0) return 2;  // not inside an interrupts-off section
                  test.pc.sti();
                  if (ends(watch, test.pc) != 1) return 3;
                  if (ends(watch, test.pc) != 0) return 4;  // the exit chain runs undisturbed
                  test.pc.delay(60);
                  if (ends(watch, test.pc) != 1) return 6;  // for a moment: a wait that goes on is cut
                  if (ends(watch, test.pc) != 0) return 7;
                  return watch.endingSignal() == SIGTERM ? 0 : 5;
              }),
              0);
}

enum class Loss : uint8_t { Hangup, ConsoleHungUp };

struct NoCallerCase {
    const char* name;
    Loss loss;
    bool line;       // COM1 has a line
    bool opened;     // the door's driver opened COM1 (IER 0Dh, MCR 0Bh)
    bool closed;     // and closed it again (IER back to 0)
    bool ends;
};

void PrintTo(const NoCallerCase& c, std::ostream* out) { *out << c.name; }

class NoCallerPort : public ::testing::TestWithParam<NoCallerCase> {};

// A hangup, or a sysop's terminal gone, ends a door that serves no caller's port, whatever
// lines it has; with a caller's port open the call goes on (SIGHUP drops its carrier).
TEST_P(NoCallerPort, EndsTheDoorOnlyWithoutACallersPortOpen)
{
    const NoCallerCase& c = GetParam();
    EXPECT_EQ(inChild([&c] {
                  TestPc test;
                  ScriptedLine line;
                  if (c.line) test.pc.attachLine(1, &line);
                  if (c.opened) openCom1(test.pc);
                  if (c.closed) test.pc.outb(0x3F8 + pc::uart_reg::IER, 0x00);
                  bool consoleGone = false;
                  host::ProgramWatch watch(test.pc, nullptr, [&consoleGone] { return consoleGone; });
                  if (ends(watch, test.pc) != 0) return 1;
                  if (c.loss == Loss::Hangup) raise(SIGHUP);
                  else consoleGone = true;
                  if (ends(watch, test.pc) != (c.ends ? 1 : 0)) return 2;
                  const int signo = c.ends && c.loss == Loss::Hangup ? SIGHUP : 0;
                  return watch.endingSignal() == signo ? 0 : 3;
              }),
              0);
}

const NoCallerCase NO_CALLER_CASES[] = {
    {"HangupWithoutLines", Loss::Hangup, false, false, false, true},
    {"HangupWithALineNeverOpened", Loss::Hangup, true, false, false, true},
    {"HangupWithTheCallersPortOpen", Loss::Hangup, true, true, false, false},
    {"HangupAfterThePortClosed", Loss::Hangup, true, true, true, true},
    {"ConsoleGoneWithoutLines", Loss::ConsoleHungUp, false, false, false, true},
    {"ConsoleGoneWithALineNeverOpened", Loss::ConsoleHungUp, true, false, false, true},
    {"ConsoleGoneWithTheCallersPortOpen", Loss::ConsoleHungUp, true, true, false, false},
    {"ConsoleGoneAfterThePortClosed", Loss::ConsoleHungUp, true, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Losses, NoCallerPort, ::testing::ValuesIn(NO_CALLER_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

struct KeyWaitCase {
    const char* name;
    bool console;  // a view of the sysop's, else none at all
    bool line;     // COM1 has a line
    bool opened;   // the door's driver opened COM1
    bool ends;
};

void PrintTo(const KeyWaitCase& c, std::ostream* out) { *out << c.name; }

class KeyWaitWithoutConsole : public ::testing::TestWithParam<KeyWaitCase> {};

// A key wait (an empty look at the keyboard, then the time slice given away) that nobody can
// answer ends the door with code 1 and a line for stderr.
TEST_P(KeyWaitWithoutConsole, EndsTheDoorOnlyWhenNobodyCanAnswerIt)
{
    const KeyWaitCase& c = GetParam();
    TestPc test;
    ScriptedLine line;
    if (c.line) test.pc.attachLine(1, &line);
    if (c.opened) openCom1(test.pc);
    FakeView console;
    host::ProgramWatch watch(test.pc, c.console ? &console : nullptr);
    test.pc.attachView(&watch);
    const int code = endCode(test.pc, [&test] {
        for (int pass = 0; pass < 3; ++pass) {
            pc::Registers check;
            check.ax = 0x0100;
            test.pc.intr(0x16, check);
            pc::Registers release;
            test.pc.intr(0x28, release);
        }
    });
    EXPECT_EQ(code, c.ends ? 1 : -1);
    EXPECT_EQ(test.pc.standardError().starts_with("QUENDRIX_CONSOLE=none: a local call"), c.ends)
        << test.pc.standardError();
    EXPECT_EQ(watch.endingSignal(), 0);
}

const KeyWaitCase KEY_WAIT_CASES[] = {
    {"NoConsoleNoLine", false, false, false, true},
    {"NoConsoleALineNeverOpened", false, true, false, true},
    {"NoConsoleTheCallersPortOpen", false, true, true, false},
    {"AConsole", true, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(KeyWaits, KeyWaitWithoutConsole, ::testing::ValuesIn(KEY_WAIT_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
