// Descriptors for line tests: socket pairs, loopback TCP, reading what a line sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace line_test {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pair {
    Fd line;
    Fd peer;
};

inline Pair socketPair()
{
    int fds[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    return {Fd(fds[0]), Fd(fds[1])};
}

// Reads until count bytes have come, end of file, or timeoutMs without a byte.
inline std::string readBytes(int fd, size_t count, int timeoutMs = 2000)
{
    std::string got;
    char buffer[65536];
    while (got.size() < count) {
        pollfd request{fd, POLLIN, 0};
        if (poll(&request, 1, timeoutMs) <= 0) break;
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

inline void writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

inline sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listening loopback socket on a port of the kernel's choice.
inline Fd listenLoopback(int& port)
{
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(0);
    bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd.get(), 4);
    socklen_t length = sizeof address;
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback port nobody listens on (just now).
inline int freePort()
{
    int port = 0;
    listenLoopback(port);
    return port;
}

inline Fd connectLoopbackOnce(int port)
{
    Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(port);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    return Fd();
}

// Connects, retrying while the listener is not up yet.
inline Fd connectLoopback(int port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        Fd fd = connectLoopbackOnce(port);
        if (fd.get() >= 0) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Fd();
}

// A connected loopback TCP pair: the first end for the line, the second for the test.
inline Pair tcpPair()
{
    int port = 0;
    Fd listener = listenLoopback(port);
    Fd peer = connectLoopback(port);
    Fd line(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return {std::move(line), std::move(peer)};
}

}  // namespace line_test
