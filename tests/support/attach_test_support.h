// Helpers of the attach tests: a plain client that speaks the attach messages on a door's
// socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/attach_protocol.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace attach_test {

using test_support::TempDir;

inline int connectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket bound at path and closed, as a door leaves it when it is killed outright (or as a
// test's own process leaves it to stand for a running door); false when it cannot be made.
inline bool leaveBoundSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

// A client of the socket console, without a terminal.
class RawClient {
public:
    explicit RawClient(const std::string& path) : fd_(connectTo(path)) {}
    ~RawClient() { hangUp(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void hangUp()
    {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void send(host::AttachMessageType type, std::string_view payload = {})
    {
        std::string bytes;
        host::appendMessage(bytes, type, payload);
        ssize_t ignored = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        (void)ignored;
    }
    void sendRaw(std::string_view bytes)
    {
        ssize_t ignored = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        (void)ignored;
    }
    // Reads what has come, waiting up to waitMs for the first bytes. False at end of file.
    bool pump(int waitMs = 0)
    {
        pollfd one{fd_, POLLIN, 0};
        if (poll(&one, 1, waitMs) <= 0) return true;
        char buffer[65536];
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n > 0) reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
        return true;
    }
    bool next(host::AttachMessage& message) { return reader_.next(message); }
    // True once the door has closed the connection, within a second.
    bool hungUpOn()
    {
        for (int i = 0; i < 100; ++i) {
            if (!pump(10)) return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    host::AttachReader reader_;
};

// A socket at path that another user listens on, in a child process: its file made by that
// user (planted in a directory that was open to others) or by this process before the child
// became that user. Whether anybody connected is told at the end.
class StrangersSocket {
public:
    StrangersSocket(const test_support::OtherUser& stranger, const std::string& path, bool strangersFile)
    {
        int ready[2] = {-1, -1};
        if (pipe(ready) != 0 || pipe(done_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(done_[1]);
            if (strangersFile && !stranger.become()) _exit(90);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(91);
            if (!strangersFile && !stranger.become()) _exit(90);
            if (listen(fd, 4) != 0) _exit(92);
            ssize_t ignored = write(ready[1], "r", 1);
            (void)ignored;
            // Whoever connects is hung up on at once, so a client that was let through ends.
            bool connected = false;
            for (;;) {
                pollfd fds[2] = {{fd, POLLIN, 0}, {done_[0], POLLIN, 0}};
                poll(fds, 2, -1);
                if (int peer = accept(fd, nullptr, nullptr); peer >= 0) {
                    connected = true;
                    close(peer);
                }
                if (fds[1].revents != 0) _exit(connected ? 1 : 0);
            }
        }
        close(ready[1]);
        close(done_[0]);
        char byte = 0;
        listening_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~StrangersSocket() { connectedTo(); }
    StrangersSocket(const StrangersSocket&) = delete;
    StrangersSocket& operator=(const StrangersSocket&) = delete;

    bool listening() const { return listening_; }
    // Ends the listener; true when somebody had connected.
    bool connectedTo()
    {
        if (pid_ <= 0) return false;
        close(done_[1]);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }

private:
    pid_t pid_ = -1;
    int done_[2] = {-1, -1};
    bool listening_ = false;
};

}  // namespace attach_test
