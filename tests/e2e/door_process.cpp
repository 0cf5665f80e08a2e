// Starting, driving and watching the real door process.
#include "tests/e2e/door_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

constexpr int HIGHEST_INHERITED_FD = 1024;
constexpr size_t READ_CHUNK = 65536;

}  // namespace

int freeLoopbackPort()
{
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(probe);
        throw std::runtime_error("no free loopback port");
    }
    close(probe);
    return ntohs(address.sin_port);
}

namespace {

int cloexec(int fd)
{
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// Once per test process: the door's orphans come here, and a peer that has gone is an error
// to see, not a signal that ends the test.
void becomeSubreaper()
{
    static const bool done = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 && signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)done;
}

size_t lastIndex(const std::string& text, std::string_view what)
{
    size_t at = text.rfind(what);
    return at == std::string::npos ? 0 : at + 1;
}

}  // namespace

DoorProcess::DoorProcess(const DoorDirectory& directory, DoorOptions options) : options_(std::move(options))
{
    becomeSubreaper();
    // A terminal's client: in BINARY the door's CR LF arrives as it was sent.
    telnet_.relaying = true;
    start(directory);
}

void DoorProcess::start(const DoorDirectory& directory)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("QUENDRIX_") || std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) {
            continue;
        }
        env.emplace_back(*e);
    }
    // Every door with a console opens its socket: this one's goes to a directory of doors of
    // its own, never among the sysop's or another test's.
    char runtime[] = "/tmp/quendrix-e2e-runtime-XXXXXX";
    if (mkdtemp(runtime) == nullptr) throw std::runtime_error("mkdtemp failed");
    runtimeDirectory_ = runtime;
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory_);
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("QUENDRIX_DRIVE_C=" + directory.path().string());

    if (options_.console) {
        winsize size{};
        size.ws_row = options_.consoleRows;
        size.ws_col = 80;
        char name[256] = {};
        if (openpty(&consoleFd_, &consoleSlave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        cloexec(consoleFd_);
        cloexec(consoleSlave_);
        consolePath_ = name;
        tcgetattr(consoleSlave_, &consoleModeAtStart_);
    }
    env.push_back(!options_.console             ? "QUENDRIX_CONSOLE=none"
                  : options_.controllingConsole ? "QUENDRIX_CONSOLE=tty"
                                                : "QUENDRIX_CONSOLE=tty:" + consolePath_);

    int telnetPort = 0;
    switch (options_.caller) {
    case CallerLine::SocketFd:
    case CallerLine::Stdio:
    case CallerLine::Door32Telnet: {
        int sockets[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) throw std::runtime_error("socketpair failed");
        callerFd_ = cloexec(sockets[0]);
        doorSideFd_ = sockets[1];
        if (options_.caller != CallerLine::Door32Telnet) {
            env.push_back((options_.caller == CallerLine::Stdio ? "QUENDRIX_COM1=stdio" : "QUENDRIX_COM1=fd:3") +
                          options_.lineOptions);
        }
        break;
    }
    case CallerLine::Telnet:
        telnetPort = freeLoopbackPort();
        env.push_back("QUENDRIX_COM1=listen:127.0.0.1:" + std::to_string(telnetPort) + options_.lineOptions);
        break;
    case CallerLine::SerialPty: {
        char name[256] = {};
        if (openpty(&callerFd_, &serialSlave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        cloexec(callerFd_);
        cloexec(serialSlave_);
        termios raw{};
        tcgetattr(serialSlave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(serialSlave_, TCSANOW, &raw);
        serialPath_ = name;
        env.push_back("QUENDRIX_COM1=serial:" + serialPath_ + options_.lineOptions);
        break;
    }
    case CallerLine::None: break;
    }
    // A variable the test gives replaces the default one (getenv would find the first).
    std::erase_if(env, [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        return options_.environment.contains(name) ||
               std::find(options_.unset.begin(), options_.unset.end(), name) != options_.unset.end();
    });
    for (const auto& [key, value] : options_.environment) env.push_back(key + "=" + value);

    char stderrPattern[] = "/tmp/quendrix-e2e-stderr-XXXXXX";
    int stderrFd = mkstemp(stderrPattern);
    if (stderrFd < 0) throw std::runtime_error("mkstemp failed");
    stderrPath_ = stderrPattern;

    std::vector<std::string> argv{options_.program.empty() ? std::string(QUENDRIX_BINARY) : options_.program};
    argv.insert(argv.end(), options_.arguments.begin(), options_.arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setsid();
        if (options_.controllingConsole && ioctl(consoleSlave_, TIOCSCTTY, 0) != 0) _exit(125);
        if (chdir(directory.path().c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        bool stdio = options_.caller == CallerLine::Stdio;
        dup2(stdio ? doorSideFd_ : devnull, 0);
        dup2(stdio ? doorSideFd_ : devnull, 1);
        dup2(stdio && options_.stderrOnTheLine ? doorSideFd_ : stderrFd, 2);
        if (options_.fileSizeLimit) {
            const rlimit limit{*options_.fileSizeLimit, *options_.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const bool onFd3 = options_.caller == CallerLine::SocketFd || options_.caller == CallerLine::Door32Telnet;
        if (onFd3) dup2(doorSideFd_, 3);
        for (int fd = onFd3 ? 4 : 3; fd < HIGHEST_INHERITED_FD; ++fd) close(fd);
        if (options_.openFileFd >= 0) {
            int file = open(options_.openFile.c_str(), O_RDONLY);
            if (file < 0 || dup2(file, options_.openFileFd) < 0) _exit(124);
            if (file != options_.openFileFd) close(file);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(stderrFd);
    if (doorSideFd_ >= 0) close(doorSideFd_);
    doorSideFd_ = -1;
    if (options_.caller == CallerLine::Telnet) connectTelnet(telnetPort);
}

void DoorProcess::connectTelnet(int port)
{
    auto deadline = std::chrono::steady_clock::now() + WAIT_DEFAULT;
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (options_.callerReceiveBytes > 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options_.callerReceiveBytes, sizeof options_.callerReceiveBytes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            callerFd_ = fd;
            return;
        }
        close(fd);
        std::this_thread::sleep_for(Millis(20));
    }
    throw std::runtime_error("the door never listened on port " + std::to_string(port));
}

DoorProcess::~DoorProcess()
{
    if (!exitStatus_ && pid_ > 0) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {callerFd_, consoleFd_, consoleSlave_, serialSlave_}) {
        if (fd >= 0) close(fd);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
    if (!runtimeDirectory_.empty()) std::filesystem::remove_all(runtimeDirectory_);
}

// Writes while reading, so a door that is busy sending to us never blocks our write.
size_t DoorProcess::writeCaller(std::string_view wire, Millis timeout)
{
    const size_t total = wire.size();
    auto start = std::chrono::steady_clock::now();
    auto inTime = [&] { return timeout == Millis::max() || std::chrono::steady_clock::now() - start < timeout; };
    while (!wire.empty() && callerFd_ >= 0 && inTime()) {
        pollfd fds[3] = {{callerFd_, POLLOUT, 0}, {readCaller_ ? callerFd_ : -1, POLLIN, 0}, {consoleFd_, POLLIN, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR) return total - wire.size();
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return total - wire.size();
        if ((fds[0].revents & POLLOUT) != 0) {
            ssize_t n = send(callerFd_, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) n = ::write(callerFd_, wire.data(), wire.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR) return total - wire.size();
            if (n > 0) wire.remove_prefix(static_cast<size_t>(n));
        }
        if ((fds[1].revents | fds[2].revents) != 0) pump(Millis(0));
        if (exitStatus_) return total - wire.size();
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return total - wire.size();
        }
    }
    return total - wire.size();
}

void DoorProcess::typeCaller(std::string_view bytes)
{
    if (!telnet()) {
        writeCaller(bytes);
        return;
    }
    std::string wire;
    for (char byte : bytes) host::telnetEncode(static_cast<uint8_t>(byte), wire);
    writeCaller(wire);
}

size_t DoorProcess::sendCallerWire(std::string_view bytes, Millis timeout) { return writeCaller(bytes, timeout); }

void DoorProcess::typeSysop(std::string_view bytes)
{
    while (!bytes.empty() && consoleFd_ >= 0) {
        ssize_t n = ::write(consoleFd_, bytes.data(), bytes.size());
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void DoorProcess::typeSysopEscape()
{
    settle(Millis(100));
    typeSysop("\x1b");
    settle(Millis(100));
}

void DoorProcess::hangUp()
{
    if (callerFd_ >= 0) close(callerFd_);
    callerFd_ = -1;
}

void DoorProcess::signal(int signo) { kill(pid_, signo); }

void DoorProcess::signalGroup(int signo) { kill(-pid_, signo); }

void DoorProcess::resizeConsole(unsigned short columns, unsigned short rows)
{
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ioctl(consoleFd_, TIOCSWINSZ, &size);
}

void DoorProcess::hangUpConsole()
{
    if (consoleFd_ >= 0) close(consoleFd_);
    consoleFd_ = -1;
}

bool DoorProcess::holdsConsole() const
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
        std::error_code ignored;
        // A pty whose master has closed is removed from /dev/pts: its links read "... (deleted)".
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target == consolePath_ || target == consolePath_ + " (deleted)") return true;
        if (options_.controllingConsole && target == "/dev/tty") return true;  // QUENDRIX_CONSOLE=tty opens it so
    }
    return false;
}

void DoorProcess::takeCallerBytes(std::string_view wire)
{
    callerWire_.append(wire);
    if (!telnet()) {
        showCaller(wire);
        return;
    }
    std::string data;
    std::string replies;
    host::telnetDecode(telnet_, std::span(reinterpret_cast<const uint8_t*>(wire.data()), wire.size()), data, replies);
    if (!replies.empty()) send(callerFd_, replies.data(), replies.size(), MSG_NOSIGNAL);
    showCaller(data);
}

// Draws the data on the caller's screen; a terminal that answers a cursor position request
// answers with the cursor as the bytes before it left it.
void DoorProcess::showCaller(std::string_view data)
{
    constexpr std::string_view QUERY = "\x1b[6n";
    callerBytes_.append(data);
    while (!data.empty()) {
        size_t at = data.find(QUERY);
        std::string_view part = data.substr(0, at == std::string_view::npos ? data.size() : at + QUERY.size());
        if (options_.terminal == CallerTerminal::Utf8)
            caller_.feedUtf8(part);
        else
            caller_.feedCp437(part);
        data.remove_prefix(part.size());
        if (at == std::string_view::npos || options_.terminal == CallerTerminal::Silent) continue;
        std::string answer =
            "\x1b[" + std::to_string(caller_.cursorRow()) + ";" + std::to_string(caller_.cursorColumn()) + "R";
        send(callerFd_, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
}

void DoorProcess::pump(Millis timeout)
{
    pollfd fds[2] = {{readCaller_ ? callerFd_ : -1, POLLIN, 0}, {consoleFd_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return;
    if (callerFd_ < 0) fds[0].fd = -1;
    char buffer[READ_CHUNK];
    if (fds[0].fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = read(callerFd_, buffer, sizeof buffer);
        if (n > 0) takeCallerBytes(std::string_view(buffer, static_cast<size_t>(n)));
        // The door's end is closed: nothing more will come, and polling it would spin.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) readCaller_ = false;
    }
    if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readConsole();
}

void DoorProcess::readConsole()
{
    char buffer[READ_CHUNK];
    ssize_t n = read(consoleFd_, buffer, sizeof buffer);
    if (n > 0) {
        sysopBytes_.append(buffer, static_cast<size_t>(n));
        sysop_.feedUtf8(std::string_view(buffer, static_cast<size_t>(n)));
    } else {
        std::this_thread::sleep_for(Millis(5));  // a pty without a slave reports EIO at once
    }
}

bool DoorProcess::waitFor(const std::function<bool()>& condition, Millis timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        pump(std::min(std::chrono::duration_cast<Millis>(deadline - now), Millis(20)));
    }
    return true;
}

bool DoorProcess::waitForCaller(std::string_view text, Millis timeout)
{
    return waitFor([&] { return caller_.contains(text); }, timeout);
}

bool DoorProcess::waitForSysop(std::string_view text, Millis timeout)
{
    return waitFor([&] { return sysop_.contains(text); }, timeout);
}

void DoorProcess::settle(Millis time)
{
    waitFor([] { return false; }, time);
}

std::optional<int> DoorProcess::waitExit(Millis timeout)
{
    waitFor(
        [&] {
            if (exitStatus_) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            return false;
        },
        timeout);
    // What was still on its way when the process ended.
    if (exitStatus_) {
        for (int i = 0; i < 5; ++i) pump(Millis(10));
    }
    return exitStatus_;
}

std::unique_ptr<VtScreen> DoorProcess::callerScreenBefore(std::string_view marker) const
{
    auto screen = std::make_unique<VtScreen>(25, 80);
    size_t at = callerBytes_.rfind(marker);
    screen->feedCp437(std::string_view(callerBytes_).substr(0, at == std::string::npos ? callerBytes_.size() : at));
    return screen;
}

std::string DoorProcess::stderrText() const
{
    std::ifstream in(stderrPath_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<int> DoorProcess::runOnCallerLine(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                                                Millis timeout)
{
    int relay[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, relay) != 0) return std::nullopt;
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    pid_t program = fork();
    if (program == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(relay[1], 0);
        dup2(relay[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(relay[1]);
    std::optional<int> status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status && std::chrono::steady_clock::now() < deadline) {
        relayRound(relay[0]);
        int raw = 0;
        if (waitpid(program, &raw, WNOHANG) == program) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    if (!status) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    close(relay[0]);
    return status;
}

// One round of moving bytes between the line and the program, as a terminal program's own
// protocol layer does; what the door sends is recorded as always.
void DoorProcess::relayRound(int programFd)
{
    pollfd fds[3] = {{callerFd_, POLLIN, 0}, {programFd, POLLIN, 0}, {consoleFd_, POLLIN, 0}};
    if (poll(fds, 3, 20) <= 0) return;
    char buffer[READ_CHUNK];
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = read(callerFd_, buffer, sizeof buffer);
        if (n > 0) {
            size_t before = callerBytes_.size();
            takeCallerBytes(std::string_view(buffer, static_cast<size_t>(n)));
            for (std::string_view rest = std::string_view(callerBytes_).substr(before); !rest.empty();) {
                ssize_t written = ::write(programFd, rest.data(), rest.size());
                if (written <= 0) break;
                rest.remove_prefix(static_cast<size_t>(written));
            }
        }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = read(programFd, buffer, sizeof buffer);
        std::string wire;
        for (ssize_t i = 0; i < n; ++i) {
            if (telnet()) {
                host::telnetEncode(static_cast<uint8_t>(buffer[i]), wire);
            } else {
                wire.push_back(buffer[i]);
            }
        }
        for (std::string_view rest = wire; !rest.empty();) {
            ssize_t written = send(callerFd_, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (written <= 0) break;
            rest.remove_prefix(static_cast<size_t>(written));
        }
    }
    if ((fds[2].revents & POLLIN) != 0) readConsole();
}

termios DoorProcess::serialLineMode() const
{
    termios mode{};
    tcgetattr(serialSlave_, &mode);
    return mode;
}

bool DoorProcess::consoleRestored() const
{
    termios now{};
    if (tcgetattr(consoleSlave_, &now) != 0) return false;
    const termios& then = consoleModeAtStart_;
    bool modes = now.c_iflag == then.c_iflag && now.c_oflag == then.c_oflag && now.c_lflag == then.c_lflag &&
                 now.c_cflag == then.c_cflag && now.c_cc[VMIN] == then.c_cc[VMIN] && now.c_cc[VTIME] == then.c_cc[VTIME];
    bool leftAltScreen = lastIndex(sysopBytes_, "\x1b[?1049l") > lastIndex(sysopBytes_, "\x1b[?1049h");
    return modes && leftAltScreen && sysop_.cursorVisible();
}

std::vector<pid_t> strayProcesses(const std::vector<pid_t>& known)
{
    std::vector<pid_t> found;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || std::find(known.begin(), known.end(), pid) != known.end()) continue;
        // A process may end between readdir and read (ESRCH): it is no stray then. The fields
        // looked at come first, so one read is enough.
        int stat = open(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (stat < 0) continue;
        char buffer[1024];
        ssize_t length = read(stat, buffer, sizeof buffer);
        close(stat);
        if (length <= 0) continue;
        const std::string text(buffer, static_cast<size_t>(length));
        size_t afterName = text.rfind(')');
        if (afterName == std::string::npos) continue;
        std::istringstream fields(text.substr(afterName + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == self) found.push_back(pid);
    }
    closedir(proc);
    return found;
}
