// Address lookup, listening, answering and connecting for socket lines.
#include "host/lines/socket_setup.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/hangup.h"
#include "common/signals.h"
#include "common/wait_set.h"

namespace host {

namespace {

constexpr int KEEPALIVE_IDLE_S = 60;
constexpr int KEEPALIVE_INTERVAL_S = 15;
constexpr int KEEPALIVE_PROBES = 4;
// The kernel's share of the output waiting for a caller: autotuned it grows to megabytes per
// node, and a caller who stops reading would be noticed only after all of it.
constexpr int SEND_BUFFER_BYTES = 64 * 1024;

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

AddressList resolve(const std::string& host, const std::string& port, bool passive, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* list = nullptr;
    int result = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (result != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(result);
        return nullptr;
    }
    return AddressList(list);
}

std::string where(const std::string& host, const std::string& port)
{
    return host.find(':') == std::string::npos ? host + ":" + port : "[" + host + "]:" + port;
}

void setOption(int fd, int level, int name, int value)
{
    setsockopt(fd, level, name, &value, sizeof value);
}

// Sleeps until fd has one of the events or one of the signals that end a wait has come.
// False when the wait is to end: SIGINT or SIGTERM, or a SIGHUP since hangups was counted,
// the console terminal's too: with the sysop gone and nobody called yet, no call is kept.
bool waitForEvent(int fd, short events, uint32_t hangups)
{
    WaitSet set;
    set.add(fd, events);
    bool ready = false;
    while (!ready && terminateSignal() == 0 && hangupCount() == hangups) ready = set.wait() == Woke::Ready;
    return ready;
}

// A connect to a host that does not answer takes minutes: it runs without blocking, so the
// signals that end any wait end this one too. False leaves errno set.
bool connectUnlessEnded(int fd, const addrinfo& address, uint32_t hangups)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS) return false;
    if (!waitForEvent(fd, POLLOUT, hangups)) {
        errno = EINTR;
        return false;
    }
    int result = 0;
    socklen_t length = sizeof result;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) < 0) return false;
    errno = result;
    return result == 0;
}

// A socket on the first address of host:port that use takes (false leaves errno set), or -1
// with the reason in error: the failure to resolve, or the last address's errno.
template <class Use>
int firstSocket(const std::string& host, const std::string& port, bool passive, std::string_view doing,
                std::string& error, Use use)
{
    AddressList list = resolve(host, port, passive, error);
    if (!list) return -1;
    int lastErrno = 0;
    for (addrinfo* address = list.get(); address; address = address->ai_next) {
        int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (use(fd, *address)) return fd;
        lastErrno = errno;
        close(fd);
    }
    error = std::string(doing) + where(host, port) + ": " + std::strerror(lastErrno);
    return -1;
}

}  // namespace

int bindListener(const std::string& host, const std::string& port, std::string& error)
{
    return firstSocket(host, port, true, "cannot listen on ", error, [](int fd, const addrinfo& address) {
        setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
        return bind(fd, address.ai_addr, address.ai_addrlen) == 0;
    });
}

int acceptCaller(int listener, std::string& error)
{
    uint32_t hangups = hangupCount();
    fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);  // a caller who left is no wait
    int fd = -1;
    if (listen(listener, 1) != 0) {
        error = std::string("cannot listen: ") + std::strerror(errno);
        close(listener);
        return -1;
    }
    while (fd < 0) {
        if (!waitForEvent(listener, POLLIN, hangups)) {
            error = terminateSignal() != 0 ? "ended by a signal while waiting for a caller"
                                           : "hung up while waiting for a caller";
            break;
        }
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) continue;
        error = std::string("cannot accept a caller: ") + std::strerror(errno);
        break;
    }
    close(listener);
    return fd;
}

int connectTo(const std::string& host, const std::string& port, std::string& error)
{
    const uint32_t hangups = hangupCount();
    int fd = firstSocket(host, port, false, "cannot connect to ", error, [hangups](int socketFd, const addrinfo& address) {
        return connectUnlessEnded(socketFd, address, hangups);
    });
    if (fd < 0 && (terminateSignal() != 0 || hangupCount() != hangups)) {
        error = terminateSignal() != 0 ? "ended by a signal while connecting" : "hung up while connecting";
    }
    return fd;
}

bool isSocket(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

void setLineSocketOptions(int fd)
{
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, KEEPALIVE_IDLE_S);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, KEEPALIVE_INTERVAL_S);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, KEEPALIVE_PROBES);
    setOption(fd, SOL_SOCKET, SO_SNDBUF, SEND_BUFFER_BYTES);
}

}  // namespace host
