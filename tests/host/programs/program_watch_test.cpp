// The end a signal asks for, each case in a child process (the signal state is the process's).
#include "host/programs/program_watch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "host/signals.h"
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

TEST(ProgramWatch, HangupEndsTheDoorOnlyWithoutLines)
{
    EXPECT_EQ(inChild([] {
                  TestPc lined;
                  ScriptedLine line;
                  lined.pc.attachLine(1, &line);
                  TestPc test;
                  host::ProgramWatch withLines(lined.pc, nullptr);
                  host::ProgramWatch withoutLines(test.pc, nullptr);
                  raise(SIGHUP);
                  if (ends(withLines, lined.pc) != 0) return 1;  // the lines drop carrier instead
                  if (ends(withoutLines, test.pc) != 1) return 2;
                  return withoutLines.endingSignal() == SIGHUP ? 0 : 3;
              }),
              0);
}

}  // namespace
