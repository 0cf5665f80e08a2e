// Starting, driving and watching the real door process.
#include "tests/e2e/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

DoorDirectory::DoorDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "quendrix-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::copy(QUENDRIX_EXAMPLES, path_, fs::copy_options::recursive);
}

DoorDirectory::~DoorDirectory()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void DoorDirectory::write(const std::string& name, std::string_view bytes) const
{
    fs::create_directories((path_ / name).parent_path());
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DoorDirectory::read(const std::string& name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void DoorDirectory::remove(const std::string& name) const { fs::remove(path_ / name); }

DoorProcess::DoorProcess(const DoorDirectory& directory, DoorOptions options)
{
    int sockets[2] = {-1, -1};
    if (options.caller == CallerLine::SocketFd && socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    int consoleSlave = -1;
    std::string consolePath;
    if (options.console) {
        winsize size{};
        size.ws_row = 26;
        size.ws_col = 80;
        char name[256] = {};
        if (openpty(&consoleFd_, &consoleSlave, name, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        consolePath = name;
        fcntl(consoleFd_, F_SETFD, FD_CLOEXEC);
    }

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("QUENDRIX_")) continue;
        env.emplace_back(*e);
    }
    env.push_back("TERM=xterm-256color");
    env.push_back("QUENDRIX_DRIVE_C=" + directory.path().string());
    env.push_back(options.console ? "QUENDRIX_CONSOLE=tty:" + consolePath : "QUENDRIX_CONSOLE=none");
    if (options.caller == CallerLine::SocketFd) env.push_back("QUENDRIX_COM1=fd:3");
    for (const auto& [key, value] : options.environment) env.push_back(key + "=" + value);

    std::vector<std::string> argv{QUENDRIX_BINARY};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setsid();
        if (chdir(directory.path().c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (options.caller == CallerLine::SocketFd) dup2(sockets[1], 3);
        for (int fd = 4; fd < 1024; ++fd) close(fd);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (options.caller == CallerLine::SocketFd) {
        close(sockets[1]);
        callerFd_ = sockets[0];
        fcntl(callerFd_, F_SETFD, FD_CLOEXEC);
    }
    if (consoleSlave >= 0) close(consoleSlave);
}

DoorProcess::~DoorProcess()
{
    if (!exitCode_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (callerFd_ >= 0) close(callerFd_);
    if (consoleFd_ >= 0) close(consoleFd_);
}

static void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void DoorProcess::typeCaller(std::string_view bytes) { writeAll(callerFd_, bytes); }
void DoorProcess::typeSysop(std::string_view bytes) { writeAll(consoleFd_, bytes); }

void DoorProcess::hangUp()
{
    if (callerFd_ >= 0) close(callerFd_);
    callerFd_ = -1;
}

void DoorProcess::signal(int signo) { kill(pid_, signo); }

void DoorProcess::pump(std::chrono::milliseconds timeout)
{
    pollfd fds[2] = {{callerFd_, POLLIN, 0}, {consoleFd_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return;
    char buffer[65536];
    if (callerFd_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
        ssize_t n = read(callerFd_, buffer, sizeof buffer);
        if (n > 0) {
            callerBytes_.append(buffer, static_cast<size_t>(n));
            caller_.feedCp437(std::string_view(buffer, static_cast<size_t>(n)));
        }
    }
    if (consoleFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
        ssize_t n = read(consoleFd_, buffer, sizeof buffer);
        if (n > 0) sysop_.feedUtf8(std::string_view(buffer, static_cast<size_t>(n)));
    }
}

bool DoorProcess::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        pump(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                      std::chrono::milliseconds(20)));
    }
    return true;
}

bool DoorProcess::waitForCaller(std::string_view text, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return caller_.contains(text); }, timeout);
}

bool DoorProcess::waitForSysop(std::string_view text, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return sysop_.contains(text); }, timeout);
}

std::optional<int> DoorProcess::waitExit(std::chrono::milliseconds timeout)
{
    waitFor(
        [&] {
            if (exitCode_) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            return false;
        },
        timeout);
    if (exitCode_) pump(std::chrono::milliseconds(0));
    return exitCode_;
}
