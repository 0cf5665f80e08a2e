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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "common/hangup.h"
#include "host/host_clock.h"
#include "common/utf8_codec.h"
#include "common/signals.h"
#include "common/wait_set.h"
#include "pc/pc.h"

namespace host {
namespace {

// Only where the kernel gives no pidfd (before Linux 5.3) is the child's end looked for this
// often; elsewhere its pidfd wakes the wait, and the relay sleeps until something comes.
constexpr int RELAY_POLL_MS = 20;
constexpr size_t RELAY_CHUNK = 4096;
constexpr size_t PIPE_CHUNKS = 16;  // 64 KiB, a Linux pipe's buffer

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

// Readable once the child has ended; -1 where the kernel has none.
int childEndFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Closes the pidfd when the run is over.
struct ChildEnd {
    explicit ChildEnd(pid_t pid) : fd(childEndFd(pid)) {}
    ~ChildEnd()
    {
        if (fd >= 0) close(fd);
    }
    ChildEnd(const ChildEnd&) = delete;
    ChildEnd& operator=(const ChildEnd&) = delete;
    int fd;
};

// Sleeps on the descriptors, the child's end, the signal pipe (a signal just before the sleep
// still ends it) and the line's next service due, at most timeoutMs (-1: no bound). Without a
// pidfd the child's end, and a line with nothing to sleep on (its input full) its carrier, are
// looked for every RELAY_POLL_MS.
void waitForChild(const ChildEnd& child, std::span<const pollfd> fds, const pc::Line* line, int timeoutMs = -1)
{
    WaitSet set;
    for (const pollfd& fd : fds) set.add(fd.fd, fd.events);
    set.add(child.fd, POLLIN);
    const bool lineUnseen = line != nullptr && line->carrier() && line->waitHandle().fd < 0;
    if ((child.fd < 0 || lineUnseen) && (timeoutMs < 0 || timeoutMs > RELAY_POLL_MS)) timeoutMs = RELAY_POLL_MS;
    if (line != nullptr && line->waitHandle().dueUs != 0) {
        const int dueMs = static_cast<int>(std::min<uint64_t>((line->waitHandle().dueUs + 999) / 1000, INT32_MAX));
        if (timeoutMs < 0 || dueMs < timeoutMs) timeoutMs = dueMs;
    }
    set.wait(timeoutMs < 0 ? WaitSet::NO_TIMEOUT : std::chrono::milliseconds(timeoutMs));
}

// True once the child has ended and is reaped, with how it ended in result.
bool reap(pid_t pid, bool wait, pc::ProgramResult& result)
{
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid) return reaped < 0 && errno == ECHILD;
    if (WIFEXITED(status)) result.exitCode = static_cast<uint8_t>(WEXITSTATUS(status));
    result.stopped = WIFSIGNALED(status);
    return true;
}

// SIGHUP, as a hung-up terminal gives it, then SIGTERM, then SIGKILL, until the group's
// leader has ended. The door stopped it, whatever it ended with.
void stopGroup(pid_t pid, const ChildEnd& child, pc::ProgramResult& result)
{
    bool ended = false;
    for (int signo : {SIGHUP, SIGTERM}) {
        kill(-pid, signo);
        kill(-pid, SIGCONT);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProcessRunner::STOP_STEP_MS);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = reap(pid, false, result);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!ended) waitForChild(child, {}, nullptr, static_cast<int>(std::max<int64_t>(left.count(), 1)));
        }
        if (ended) break;
    }
    if (!ended) {
        kill(-pid, SIGKILL);
        reap(pid, true, result);
    }
    result.stopped = true;
}

using HangupCount = uint32_t (*)() noexcept;

// Whether a child must be stopped: the caller's carrier is gone, a SIGHUP of the kind counted
// came, or the machine is asked to end.
bool endAsked(const pc::Line* caller, HangupCount hangups, uint32_t hangupsAtStart)
{
    if (caller != nullptr && !caller->carrier()) return true;
    return terminateSignal() != 0 || hangups() != hangupsAtStart;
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
        WaitSet room;
        room.add(relay->waitHandle().fd, POLLOUT);
        room.wait(std::chrono::milliseconds(RELAY_POLL_MS));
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

// What the poll waits for on the caller's line: nothing when it has none, or its buffer is full.
pollfd lineWait(const pc::Line* line)
{
    if (line == nullptr) return {-1, 0, 0};
    pc::WaitHandle handle = line->waitHandle();
    return {handle.fd, pollEventsOf(handle), 0};
}

// While the shell runs nobody takes the caller's bytes. Once a flood has filled the line it reads
// no more and would not see the caller hang up: what it holds is dropped, as the door's receive
// ring overflows meanwhile.
void dropWhenFull(pc::Line& caller)
{
    if (!caller.carrier() || !caller.hasByte() || caller.waitHandle().fd >= 0) return;
    uint8_t byte = 0;
    while (caller.takeByte(byte)) {
    }
}

// The door's ends of a running program: the relay to its stdin and stdout, and its stderr.
struct Relay {
    int door = -1;
    int child = -1;
    int errorsDoor = -1;
    int errorsChild = -1;
    ~Relay()
    {
        for (int fd : {door, child, errorsDoor, errorsChild}) {
            if (fd >= 0) close(fd);
        }
    }
};

// A chunk of the program's stderr on the machine's console: Unix text made DOS text (UTF-8 to
// code page 437, each LF a CR LF as a terminal's ONLCR makes it). One chunk a round, so a
// chatty program cannot hold up the relay. False once its end is closed.
bool showErrors(int errorsDoor, Utf8Decoder& decoder, pc::ProgramConsole& console)
{
    uint8_t buffer[RELAY_CHUNK];
    ssize_t n = 0;
    do {
        n = read(errorsDoor, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n < 0 && errno == EAGAIN;
    std::string decoded;
    utf8Decode(decoder, std::span<const uint8_t>(buffer, static_cast<size_t>(n)), decoded);
    std::string text;
    for (char ch : decoded) {
        if (ch == '\n') text.push_back('\r');
        text.push_back(ch);
    }
    console.write(text);
    return true;
}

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

// Relays between the child's socket and the line (or nowhere), and shows its stderr, until
// the child ends; a lost carrier or an end asked of the machine stops the child's group first.
pc::ProgramResult relayUntilEnd(pid_t pid, const Relay& ends, pc::Line* relay, pc::ProgramConsole& console)
{
    pc::ProgramResult result;
    std::vector<uint8_t> toChild;
    Utf8Decoder decoder;
    // A program the caller runs goes on when only the console's terminal hangs up.
    const HangupCount hangups = relay != nullptr ? carrierHangupCount : hangupCount;
    const uint32_t hangupsAtStart = hangups();
    const ChildEnd child(pid);
    bool errorsOpen = true;
    for (;;) {
        if (relay != nullptr) relay->service();
        if (endAsked(relay, hangups, hangupsAtStart)) {
            stopGroup(pid, child, result);
            break;
        }
        bool more = relayOutput(ends.door, relay);
        if (!more) toChild.clear();  // nobody is left to read it
        if (errorsOpen) errorsOpen = showErrors(ends.errorsDoor, decoder, console);
        if (relay != nullptr) relay->service();
        if (reap(pid, false, result)) break;
        // Only a child still running is given the caller's bytes: one that has ended would
        // leave them unread, and the caller's key after the transfer would be lost.
        if (relay != nullptr) relayInput(ends.door, relay, toChild);
        // Once the child's end has closed it would wake the poll at once: then only the line and
        // the child's end.
        // A line that holds is waited on for room instead of the child's output.
        bool readChild = more && !lineHolds(relay);
        bool watchChild = readChild || !toChild.empty();
        const pollfd fds[3] = {{watchChild ? ends.door : -1,
                                static_cast<short>((readChild ? POLLIN : 0) | (toChild.empty() ? 0 : POLLOUT)), 0},
                               {errorsOpen ? ends.errorsDoor : -1, POLLIN, 0},
                               lineWait(relay)};
        // An end asked meanwhile is seen now; one asked from here on wakes the wait.
        if (!endAsked(relay, hangups, hangupsAtStart)) waitForChild(child, fds, relay);
    }
    // What it wrote just before it ended: a pipe's worth at most, whatever a child it left
    // behind goes on writing.
    relayRest(ends.door, relay);
    for (size_t chunk = 0; errorsOpen && chunk < PIPE_CHUNKS; ++chunk) {
        errorsOpen = showErrors(ends.errorsDoor, decoder, console);
    }
    if (relay != nullptr) relay->service();
    return result;
}

}  // namespace

ProcessRunner::ProcessRunner(std::string shell, int terminalFd, std::function<bool()> sysopAtTerminal)
    : shell_(std::move(shell)),
      terminalFd_(terminalFd),
      sysopAtTerminal_(std::move(sysopAtTerminal))
{
}

pc::ProgramResult ProcessRunner::run(const std::string& program, const std::vector<std::string>& args,
                                     pc::Line* relay, pc::ProgramConsole& console)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argumentVector(words);

    // A socket pair, not a pty: sz ends with a flush of its terminal's queues, which on a pty
    // throws away its last bytes (the "OO" rz waits for) before the door has read them.
    Relay ends;
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {pc::dos_error::NOT_ENOUGH_MEMORY};
    ends.door = pair[0];
    ends.child = pair[1];
    // Its stderr is the sysop's alone: on a BBS's stdio the door's own stderr may be the caller.
    int errors[2] = {-1, -1};
    if (pipe2(errors, O_CLOEXEC) != 0) return {pc::dos_error::NOT_ENOUGH_MEMORY};
    ends.errorsDoor = errors[0];
    ends.errorsChild = errors[1];
    fcntl(ends.door, F_SETFL, O_NONBLOCK);
    fcntl(ends.errorsDoor, F_SETFL, O_NONBLOCK);
    int errorPipe[2] = {-1, -1};
    pid_t pid = -1;
    if (uint16_t failure = forkReporting(pid, errorPipe); failure != pc::dos_error::NONE) return {failure};
    if (pid == 0) {
        resetSignals();
        setsid();
        dup2(ends.child, 0);
        dup2(ends.child, 1);
        dup2(ends.errorsChild, 2);
        closeOthersAtExec();
        execOrReport(program.c_str(), argv.data(), errorPipe[1]);
    }
    close(errorPipe[1]);
    close(ends.child);
    close(ends.errorsChild);
    ends.child = -1;
    ends.errorsChild = -1;
    if (int error = execError(errorPipe[0]); error != 0) {
        pc::ProgramResult ignored;
        reap(pid, true, ignored);
        return {dosErrorOfExec(error)};
    }
    if (relay != nullptr) relay->setRelaying(true);
    pc::ProgramResult result = relayUntilEnd(pid, ends, relay, console);
    if (relay != nullptr) relay->setRelaying(false);
    return result;
}

pc::ProgramResult ProcessRunner::runShell(pc::Line* caller)
{
    // No sysop's terminal to run it on.
    if (terminalFd_ < 0 || (sysopAtTerminal_ && !sysopAtTerminal_())) return {pc::dos_error::FILE_NOT_FOUND};
    std::vector<std::string> words{shell_};
    std::vector<char*> argv = argumentVector(words);
    // Job control only on the controlling terminal: the shell's group then owns it meanwhile.
    bool controlling = tcgetsid(terminalFd_) == getsid(0);
    int errorPipe[2] = {-1, -1};
    pid_t pid = -1;
    if (uint16_t failure = forkReporting(pid, errorPipe); failure != pc::dos_error::NONE) return {failure};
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
    pc::ProgramResult result;
    if (int error = execError(errorPipe[0]); error != 0) {
        reap(pid, true, result);
        result = {dosErrorOfExec(error)};
    } else {
        // The wait sleeps on the caller's line, the shell's end and the signal pipe: an end
        // asked just before the wait began still ends it, and a caller who hangs up does not
        // hold the node until the sysop leaves the shell.
        const uint32_t hangupsAtStart = hangupCount();
        const ChildEnd child(pid);
        for (;;) {
            if (caller != nullptr) {
                caller->service();
                dropWhenFull(*caller);
            }
            if (endAsked(caller, hangupCount, hangupsAtStart)) {  // on the console's terminal: every SIGHUP
                stopGroup(pid, child, result);
                break;
            }
            if (reap(pid, false, result)) break;
            const pollfd line = lineWait(caller);
            if (!endAsked(caller, hangupCount, hangupsAtStart)) waitForChild(child, std::span(&line, 1), caller);
        }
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
    return result;
}

}  // namespace host
