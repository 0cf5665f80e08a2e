// fork/exec with an exec-error pipe: the parent learns at once whether the program started.
#include "host/programs/process_runner.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "host/signals.h"
#include "pc/pc.h"

namespace host {
namespace {

constexpr int RELAY_POLL_MS = 20;
constexpr size_t RELAY_CHUNK = 4096;

// In the child, before exec: every signal back to its default, none blocked.
void resetSignals()
{
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: every descriptor above stdio closes at exec.
void closeOthersAtExec()
{
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// A child's stderr: the door's own when that is a log, never a terminal it would scribble on.
void quietStderr()
{
    if (fcntl(2, F_GETFD) >= 0 && !isatty(2)) return;
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && null != 2) {
        dup2(null, 2);
        close(null);
    }
}

std::vector<char*> argumentVector(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

[[noreturn]] void execOrReport(const char* program, char* const* argv, int errorPipe)
{
    execv(program, argv);
    int error = errno;
    ssize_t ignored = write(errorPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// The exec's errno, or 0 once the program runs (the pipe closed at exec).
int execError(int errorPipe)
{
    int error = 0;
    ssize_t n = 0;
    do {
        n = read(errorPipe, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(errorPipe);
    return n == sizeof error ? error : 0;
}

// True once the child has ended and is reaped.
bool reap(pid_t pid, bool wait)
{
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result == pid || (result < 0 && errno == ECHILD);
}

// Asks the group to end, and makes it end after the grace.
void stopGroup(pid_t pid, int politeSignal)
{
    kill(-pid, politeSignal);
    kill(-pid, SIGCONT);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProcessRunner::GRACE_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        if (reap(pid, false)) return;
        poll(nullptr, 0, RELAY_POLL_MS);
    }
    kill(-pid, SIGKILL);
    reap(pid, true);
}

// A line whose output is full takes nothing until the caller reads.
bool lineHolds(const pc::Line* relay)
{
    return relay != nullptr && !relay->clearToSend();
}

// Moves the child's output to the line (or nowhere) while the line takes it; false once the
// relay has nothing more.
bool relayOutput(int doorEnd, pc::Line* relay)
{
    uint8_t buffer[RELAY_CHUNK];
    for (;;) {
        if (lineHolds(relay)) return true;
        ssize_t n = read(doorEnd, buffer, sizeof buffer);
        if (n > 0) {
            if (relay != nullptr) {
                for (ssize_t i = 0; i < n; ++i) relay->putByte(buffer[i]);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;  // 0: the child's end is closed
    }
}

// What the child wrote just before it ended, as fast as the caller takes it.
void relayRest(int doorEnd, pc::Line* relay)
{
    while (relayOutput(doorEnd, relay) && lineHolds(relay) && relay->carrier() && terminateSignal() == 0) {
        relay->service();
        pc::WaitHandle handle = relay->waitHandle();
        pollfd room{handle.fd, POLLOUT, 0};
        poll(&room, 1, RELAY_POLL_MS);
    }
}

// Moves the caller's bytes to the child, as far as the relay takes them.
void relayInput(int doorEnd, pc::Line* relay, std::vector<uint8_t>& toChild)
{
    uint8_t byte = 0;
    while (toChild.size() < RELAY_CHUNK && relay->hasByte() && relay->takeByte(byte)) toChild.push_back(byte);
    if (toChild.empty()) return;
    ssize_t n = send(doorEnd, toChild.data(), toChild.size(), MSG_NOSIGNAL);  // a child gone is no signal
    if (n > 0) toChild.erase(toChild.begin(), toChild.begin() + n);
}

// The two ends of the relay: the door's and the child's stdin and stdout.
struct Relay {
    int door = -1;
    int child = -1;
    ~Relay()
    {
        if (door >= 0) close(door);
        if (child >= 0) close(child);
    }
};

// The DOS error number for a failed exec or fork.
uint16_t dosErrorOfExec(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return pc::dos_error::FILE_NOT_FOUND;
    case ENOMEM:
    case EAGAIN:
    case E2BIG: return pc::dos_error::NOT_ENOUGH_MEMORY;
    default: return pc::dos_error::ACCESS_DENIED;  // EACCES, EPERM, ENOEXEC, ETXTBSY, ...
    }
}

// Forks with the exec-error pipe open; NONE, or the DOS error when there is no child.
uint16_t forkReporting(pid_t& pid, int (&errorPipe)[2])
{
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return pc::dos_error::NOT_ENOUGH_MEMORY;
    pid = fork();
    if (pid >= 0) return pc::dos_error::NONE;
    int error = errno;
    close(errorPipe[0]);
    close(errorPipe[1]);
    return dosErrorOfExec(error);
}

// Relays between the child's socket and the line (or nowhere) until the child ends; a lost
// carrier or an end asked of the machine ends the child's group first.
void relayUntilEnd(pid_t pid, int doorEnd, pc::Line* relay)
{
    std::vector<uint8_t> toChild;
    for (;;) {
        if (relay != nullptr) {
            relay->service();
            if (!relay->carrier()) {
                stopGroup(pid, SIGTERM);
                return;
            }
        }
        if (terminateSignal() != 0) {
            stopGroup(pid, SIGTERM);
            return;
        }
        bool more = relayOutput(doorEnd, relay);
        if (!more) toChild.clear();  // nobody is left to read it
        if (relay != nullptr) relay->service();
        if (reap(pid, false)) {
            relayRest(doorEnd, relay);
            return;
        }
        // Only a child still running is given the caller's bytes: one that has ended would
        // leave them unread, and the caller's key after the transfer would be lost.
        if (relay != nullptr) relayInput(doorEnd, relay, toChild);
        // Once the child's end has closed it would wake the poll at once: then only the line and
        // the clock.
        // A line that holds is waited on for room instead of the child's output.
        bool readChild = more && !lineHolds(relay);
        bool watchChild = readChild || !toChild.empty();
        pollfd fds[2] = {{watchChild ? doorEnd : -1,
                          static_cast<short>((readChild ? POLLIN : 0) | (toChild.empty() ? 0 : POLLOUT)), 0},
                         {-1, 0, 0}};
        if (relay != nullptr) {
            pc::WaitHandle handle = relay->waitHandle();
            fds[1] = {handle.fd,
                      static_cast<short>((handle.wantRead ? POLLIN : 0) | (handle.wantWrite ? POLLOUT : 0)), 0};
        }
        poll(fds, 2, RELAY_POLL_MS);
    }
}

}  // namespace

ProcessRunner::ProcessRunner(std::string shell, int terminalFd) : shell_(std::move(shell)), terminalFd_(terminalFd) {}

uint16_t ProcessRunner::run(const std::string& program, const std::vector<std::string>& args, pc::Line* relay)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argumentVector(words);

    // A socket pair, not a pty: sz ends with a flush of its terminal's queues, which on a pty
    // throws away its last bytes (the "OO" rz waits for) before the door has read them.
    Relay ends;
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return pc::dos_error::NOT_ENOUGH_MEMORY;
    ends.door = pair[0];
    ends.child = pair[1];
    fcntl(ends.door, F_SETFL, O_NONBLOCK);
    int errorPipe[2] = {-1, -1};
    pid_t pid = -1;
    if (uint16_t failure = forkReporting(pid, errorPipe); failure != pc::dos_error::NONE) return failure;
    if (pid == 0) {
        resetSignals();
        setsid();
        dup2(ends.child, 0);
        dup2(ends.child, 1);
        quietStderr();
        closeOthersAtExec();
        execOrReport(program.c_str(), argv.data(), errorPipe[1]);
    }
    close(errorPipe[1]);
    close(ends.child);
    ends.child = -1;
    if (int error = execError(errorPipe[0]); error != 0) {
        reap(pid, true);
        return dosErrorOfExec(error);
    }

    if (relay != nullptr) relay->setRelaying(true);
    relayUntilEnd(pid, ends.door, relay);
    if (relay != nullptr) {
        relay->service();
        relay->setRelaying(false);
    }
    return pc::dos_error::NONE;
}

uint16_t ProcessRunner::runShell()
{
    if (terminalFd_ < 0) return pc::dos_error::FILE_NOT_FOUND;  // no sysop's terminal to run it on
    std::vector<std::string> words{shell_};
    std::vector<char*> argv = argumentVector(words);
    // Job control only on the controlling terminal: the shell's group then owns it meanwhile.
    bool controlling = tcgetsid(terminalFd_) == getsid(0);
    int errorPipe[2] = {-1, -1};
    pid_t pid = -1;
    if (uint16_t failure = forkReporting(pid, errorPipe); failure != pc::dos_error::NONE) return failure;
    if (pid == 0) {
        resetSignals();
        setpgid(0, 0);
        if (controlling) tcsetpgrp(terminalFd_, getpid());
        dup2(terminalFd_, 0);
        dup2(terminalFd_, 1);
        dup2(terminalFd_, 2);
        closeOthersAtExec();
        execOrReport(shell_.c_str(), argv.data(), errorPipe[1]);
    }
    close(errorPipe[1]);
    setpgid(pid, pid);
    if (controlling) tcsetpgrp(terminalFd_, pid);
    int error = execError(errorPipe[0]);
    if (error == 0) {
        // Looked at between short sleeps rather than after an interrupted wait: an end asked
        // of the machine just before the wait began would otherwise wait for the shell.
        while (!reap(pid, false)) {
            if (terminateSignal() != 0) {
                stopGroup(pid, SIGHUP);  // an interactive shell ignores SIGTERM
                break;
            }
            poll(nullptr, 0, RELAY_POLL_MS);
        }
    } else {
        reap(pid, true);
    }
    if (controlling) {
        // Back in the foreground: from the background that would stop us without this.
        sigset_t ttou;
        sigset_t previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, &previous);
        tcsetpgrp(terminalFd_, getpgrp());
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    return error == 0 ? pc::dos_error::NONE : dosErrorOfExec(error);
}

}  // namespace host
