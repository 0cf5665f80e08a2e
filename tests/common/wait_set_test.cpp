// The host's one sleep: what ends it (a descriptor, its hang-up, a child's end, the time, a
// signal before or during it) and which place it says woke. Cases with signals run in a
// child process, whose signal state is its own; an alarm ends one whose sleep never ends.
#include "common/wait_set.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/signals.h"

namespace {

using namespace std::chrono_literals;
constexpr auto HOUR = std::chrono::hours(1);
constexpr unsigned GUARD_SECONDS = 20;

// The body's exit code as the child's; 100 + the signal that ended it otherwise.
int inChild(const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(GUARD_SECONDS);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

struct Ends {
    int read = -1;
    int write = -1;
    ~Ends()
    {
        for (int fd : {read, write}) {
            if (fd >= 0) close(fd);
        }
    }
};

Ends pipeEnds()
{
    int fds[2] = {-1, -1};
    EXPECT_EQ(pipe(fds), 0);
    return Ends{fds[0], fds[1]};
}

Ends socketEnds()
{
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return Ends{fds[0], fds[1]};
}

TEST(WaitSet, SaysWhichPlaceIsReady)
{
    Ends quiet = pipeEnds();
    Ends spoken = pipeEnds();
    ASSERT_EQ(write(spoken.write, "k", 1), 1);
    host::WaitSet set;
    const size_t none = set.add(-1, POLLIN);
    const size_t first = set.add(quiet.read, POLLIN);
    const size_t second = set.add(spoken.read, POLLIN);
    EXPECT_EQ(set.wait(HOUR), host::Woke::Ready);
    EXPECT_EQ(set.readyFor(none), 0);
    EXPECT_EQ(set.readyFor(first), 0);
    EXPECT_EQ(set.readyFor(second), POLLIN);
}

TEST(WaitSet, EndsAtItsTimeoutAndDeadline)
{
    Ends quiet = pipeEnds();
    host::WaitSet set;
    const size_t place = set.add(quiet.read, POLLIN);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(set.wait(30ms), host::Woke::TimeUp);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(set.waitUntil(start + 30ms), host::Woke::TimeUp);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_EQ(set.waitUntil(start - 1s), host::Woke::TimeUp) << "a deadline passed is no wait";
    EXPECT_EQ(set.readyFor(place), 0);
}

// A peer gone wakes a wait for input and one for room alike.
struct HangUpCase {
    const char* name;
    bool socket;
    short events;
};

class WaitSetHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(WaitSetHangUp, WakesForAPeerGone)
{
    Ends ends = GetParam().socket ? socketEnds() : pipeEnds();
    close(ends.write);
    ends.write = -1;
    host::WaitSet set;
    const size_t place = set.add(ends.read, GetParam().events);
    EXPECT_EQ(set.wait(HOUR), host::Woke::Ready);
    EXPECT_NE(set.readyFor(place) & POLLHUP, 0) << set.readyFor(place);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WaitSetHangUp,
                         ::testing::Values(HangUpCase{"SocketForInput", true, POLLIN},
                                           HangUpCase{"SocketForRoom", true, POLLOUT},
                                           HangUpCase{"PipeForInput", false, POLLIN}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WaitSet, WakesWhenAChildEndsOnItsPidfd)
{
    Ends go = pipeEnds();
    const pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        _exit(read(go.read, &byte, 1) == 1 ? 0 : 1);  // ends once told to
    }
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0) << "a kernel without pidfds";
    host::WaitSet set;
    const size_t place = set.add(pidfd, POLLIN);
    EXPECT_EQ(set.wait(20ms), host::Woke::TimeUp) << "it still runs";
    ASSERT_EQ(write(go.write, "e", 1), 1);
    EXPECT_EQ(set.wait(HOUR), host::Woke::Ready);
    EXPECT_EQ(set.readyFor(place), POLLIN);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), child);
    close(pidfd);
}

// The handlers' byte in the pipe ends a sleep that began after the signal, once: the pipe is
// emptied, so the next sleep sleeps.
TEST(WaitSet, EndsForASignalThatCameJustBeforeItOnce)
{
    EXPECT_EQ(inChild([] {
                  host::installSignalHandlers();
                  Ends quiet = pipeEnds();
                  host::WaitSet set;
                  const size_t place = set.add(quiet.read, POLLIN);
                  raise(SIGHUP);
                  const bool signaled = set.wait(HOUR) == host::Woke::Signaled && set.readyFor(place) == 0;
                  const bool emptied = set.wait(10ms) == host::Woke::TimeUp;
                  return signaled && emptied ? 0 : 1;
              }),
              0);
}

void ignoreSignal(int) {}

// EINTR from a handler that writes no byte (not one of the door's) ends the sleep as a signal.
TEST(WaitSet, EndsForAnInterruptingSignalDuringIt)
{
    EXPECT_EQ(inChild([] {
                  struct sigaction action{};
                  action.sa_handler = ignoreSignal;
                  sigemptyset(&action.sa_mask);
                  sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART
                  const pthread_t sleeper = pthread_self();
                  std::thread later([sleeper] {
                      std::this_thread::sleep_for(50ms);
                      pthread_kill(sleeper, SIGUSR1);
                  });
                  Ends quiet = pipeEnds();
                  host::WaitSet set;
                  set.add(quiet.read, POLLIN);
                  const host::Woke woke = set.wait(HOUR);
                  later.join();
                  return woke == host::Woke::Signaled ? 0 : 1;
              }),
              0);
}

}  // namespace
