// The host clock's sleep and the signals that end it, each case in a child process (the
// signal state is the process's). An alarm ends a child whose sleep a signal failed to end.
#include "host/host_clock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "common/hangup.h"
#include "common/signals.h"

namespace {

constexpr uint64_t HOUR_US = 3'600'000'000;
constexpr unsigned GUARD_SECONDS = 20;

int inChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        host::installSignalHandlers();
        alarm(GUARD_SECONDS);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A pipe nobody writes to: a handle that never wakes the sleep.
pc::WaitHandle quietHandle()
{
    int ends[2];
    if (pipe(ends) != 0) return {};
    return {ends[0], false};
}

struct SleepCase {
    const char* name;
    bool withHandle;  // ppoll on a handle, or with nothing to watch
};

class HostClockSleep : public ::testing::TestWithParam<SleepCase> {};

TEST_P(HostClockSleep, EndsForASignalThatCameJustBefore)
{
    const bool withHandle = GetParam().withHandle;
    EXPECT_EQ(inChild([withHandle] {
                  host::HostClock clock;
                  pc::WaitHandle handle = withHandle ? quietHandle() : pc::WaitHandle{};
                  raise(SIGTERM);  // taken by the handler before the sleep begins
                  clock.waitForEvents(std::span<pc::WaitHandle>(&handle, 1), HOUR_US);
                  const uint32_t hangups = host::hangupCount();  // the parent's tests may have counted some
                  raise(SIGHUP);
                  clock.waitForEvents(std::span<pc::WaitHandle>(&handle, 1), HOUR_US);
                  return host::terminateSignal() == SIGTERM && host::hangupCount() == hangups + 1 ? 0 : 1;
              }),
              0);
}

TEST_P(HostClockSleep, EndsForASignalThatComesDuringIt)
{
    const bool withHandle = GetParam().withHandle;
    EXPECT_EQ(inChild([withHandle] {
                  host::HostClock clock;
                  pc::WaitHandle handle = withHandle ? quietHandle() : pc::WaitHandle{};
                  std::thread later([] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      kill(getpid(), SIGTERM);
                  });
                  clock.waitForEvents(std::span<pc::WaitHandle>(&handle, 1), HOUR_US);
                  later.join();
                  // The handler ran: the door's end is asked for as with any other SIGTERM.
                  return host::terminateSignal() == SIGTERM ? 0 : 1;
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Both, HostClockSleep,
                         ::testing::Values(SleepCase{"OnAHandle", true}, SleepCase{"WithNothingToWatch", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The machine looks only at what woke it: the wait says which handles were ready, and after
// a signal, when it cannot tell, all of them.
TEST(HostClock, MarksTheHandlesThatWereReady)
{
    EXPECT_EQ(inChild([] {
                  host::HostClock clock;
                  int written[2];
                  if (pipe(written) != 0 || write(written[1], "k", 1) != 1) return 2;
                  std::array<pc::WaitHandle, 2> handles{quietHandle(), pc::WaitHandle{written[0], false}};
                  clock.waitForEvents(handles, 0);  // takes in the signals the parent's tests may have counted
                  clock.waitForEvents(handles, HOUR_US);
                  const bool marked = !handles[0].ready && handles[1].ready;
                  handles[1] = quietHandle();
                  clock.waitForEvents(handles, 1000);  // nothing comes
                  const bool quiet = !handles[0].ready && !handles[1].ready;
                  raise(SIGHUP);
                  clock.waitForEvents(handles, HOUR_US);
                  const bool afterSignal = handles[0].ready && handles[1].ready;
                  return marked && quiet && afterSignal ? 0 : 1;
              }),
              0);
}

}  // namespace
