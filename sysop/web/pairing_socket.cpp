/*
 * Carries one-line requests between a command and the running console over a Unix socket, and
 * holds both ends. On the console's side, open() binds the socket and starts an accept loop, which
 * checks the peer's user and hands the connection to a PairingClient that reads one line, calls
 * back and replies. On the command's side, ask() connects, checks who owns the listener, writes
 * the line and waits for the reply. The console's side is asynchronous on the io_context, while
 * ask() blocks, up to a deadline once connected.
 */
#include "sysop/web/pairing_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "common/wait_set.h"
#include "sysop/web/web_sign_in.h"

namespace host {
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;
using error_code = boost::system::error_code;

// The most that input_ may hold: a client that sends this much without a newline makes the read
// fail.
constexpr size_t REQUEST_LINE_MAX = 256;
constexpr std::string_view UNPAIR = "unpair\t";
constexpr auto CLIENT_DEADLINE = std::chrono::seconds(5);

// The kernel's record of the peer's user. A failed lookup gives uid -1, which both callers then
// treat as another user.
uid_t peerUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return static_cast<uid_t>(-1);
    return credentials.uid;
}

// One client's request, read with a deadline.
class PairingClient : public std::enable_shared_from_this<PairingClient> {
public:
    PairingClient(local::socket socket, const PairingListener::Pair& pair, const PairingListener::Unpair& unpair)
        : socket_(std::move(socket)), pair_(pair), unpair_(unpair), deadline_(socket_.get_executor()), input_(REQUEST_LINE_MAX)
    {
    }
    void start()
    {
        // One deadline covers both reading and replying: closing the socket makes the pending
        // operation fail. A cancelled timer arrives with a fault and closes nothing.
        deadline_.expires_after(CLIENT_DEADLINE);
        deadline_.async_wait([self = shared_from_this()](error_code fault) {
            if (!fault) self->socket_.close();
        });
        asio::async_read_until(socket_, input_, '\n', [self = shared_from_this()](error_code fault, size_t length) {
            self->received(fault, length);
        });
    }

private:
    void received(error_code fault, size_t length)
    {
        if (fault) {
            // Cancelling the timer releases its handler's shared_ptr, the last thing that would
            // keep this client alive until the deadline.
            deadline_.cancel();
            return;
        }
        // The length includes the newline, which is dropped: "unpair", a Tab, "ann" and a newline
        // are 11 bytes, and the name left after the prefix is "ann".
        std::string name(asio::buffers_begin(input_.data()), asio::buffers_begin(input_.data()) + length - 1);
        const bool unpairing = name.starts_with(UNPAIR);
        if (unpairing) name.erase(0, UNPAIR.size());
        std::string why = "the name is 1 to 32 characters, no control characters";
        std::string answer;
        // The callbacks run only for a valid name; otherwise the answer stays empty and the reason
        // set above is sent. Ending no sessions gives "0", which is not empty and so still counts
        // as ok.
        if (sysopName(name)) answer = unpairing ? std::to_string(unpair_(name)) : pair_(name, why);
        reply_ = answer.empty() ? "error " + why + "\n" : "ok " + answer + "\n";
        // The reply is a member because its bytes must outlive this method, until the write has
        // ended.
        asio::async_write(socket_, asio::buffer(reply_), [self = shared_from_this()](error_code, size_t) {
            self->deadline_.cancel();
            self->socket_.close();
        });
    }

    local::socket socket_;
    PairingListener::Pair pair_;
    PairingListener::Unpair unpair_;
    asio::steady_timer deadline_;
    asio::streambuf input_;
    std::string reply_;
};

// Connected to PATH, or -1 with errno.
int connectTo(const std::string& path)
{
    sockaddr_un address{};
    // Equal length is refused too, since the terminating null must fit in sun_path.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close() may change errno, which the caller reads to tell a missing console from other
        // failures.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

std::string pairingSocketPath(const std::string& stateDirectory) { return stateDirectory + "/web.sock"; }

PairingListener::PairingListener(boost::asio::io_context& io, Pair pair, Unpair unpair, RefusalLog& refusals)
    : io_(io), pair_(std::move(pair)), unpair_(std::move(unpair)), refusals_(refusals), acceptor_(io)
{
}

PairingListener::~PairingListener()
{
    // path_ is set only once open() has succeeded, so a listener that found another console does
    // not remove that console's socket.
    if (acceptor_.is_open() && !path_.empty()) unlink(path_.c_str());
}

PairingListener::Opened PairingListener::open(const std::string& path, std::string& error)
{
    // A successful connection proves that a console is listening; a socket file left by a dead one
    // refuses it.
    if (int fd = connectTo(path); fd >= 0) {
        close(fd);
        error = "another quendrix web of yours runs already: its pairing socket " + path + " answers";
        return Opened::AnotherConsole;
    }
    struct stat status{};
    // lstat does not follow a symbolic link, so a link at this path counts as in the way and is
    // not removed.
    if (lstat(path.c_str(), &status) == 0) {
        // A console that was killed outright left it.
        if (!S_ISSOCK(status.st_mode) || status.st_uid != geteuid() || unlink(path.c_str()) != 0) {
            error = path + " is in the way of the console's pairing socket";
            return Opened::No;
        }
    }
    // Checked here because Asio's endpoint constructor throws on a path that is too long.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        error = path + " is too long a path for a socket";
        return Opened::No;
    }
    error_code fault;
    acceptor_.open(local(), fault);
    if (!fault) acceptor_.bind(local::endpoint(path), fault);
    // The mode is set between bind and listen, as no client can connect before the socket listens.
    if (!fault) chmod(path.c_str(), 0600);
    if (!fault) acceptor_.listen(asio::socket_base::max_listen_connections, fault);
    if (fault) {
        error = "cannot make the pairing socket " + path + ": " + fault.message();
        return Opened::No;
    }
    path_ = path;
    acceptMore();
    return Opened::Yes;
}

void PairingListener::acceptMore()
{
    acceptor_.async_accept([this](error_code fault, local::socket socket) {
        // The handler holds a bare this, and an aborted accept may mean that the listener is
        // already destroyed, so no member may be touched before this return.
        if (fault == asio::error::operation_aborted) return;
        if (!fault) {
            const uid_t peer = peerUser(socket.native_handle());
            if (peer == geteuid()) {
                // Nothing here keeps the client: the handlers it starts hold it until they are
                // done.
                std::make_shared<PairingClient>(std::move(socket), pair_, unpair_)->start();
            } else {
                refusals_.refused("pairing user", "a pairing asked for by another user (uid " + std::to_string(peer) + ")",
                                  RefusalLog::Clock::now());
            }
        }
        acceptMore();
    });
}

namespace {

// One line to the running console and the text of its "ok" answer.
Asked ask(const std::string& path, const std::string& line, std::string& answer, std::string& error)
{
    int fd = connectTo(path);
    if (fd < 0) {
        // ENOENT means that there is no socket file, ECONNREFUSED that one is there but nobody
        // listens on it.
        const bool none = errno == ENOENT || errno == ECONNREFUSED;
        error = none ? "no quendrix web of yours is running (nothing answers on " + path + "); start it first"
                     : "cannot reach the console on " + path + ": " + std::strerror(errno);
        return none ? Asked::NoConsole : Asked::Failed;
    }
    const uid_t owner = peerUser(fd);
    // Checked before anything is written, so that no name goes to another user's program; root is
    // accepted as well.
    if (owner != geteuid() && owner != 0) {
        close(fd);
        error = path + " is answered by another user's program (uid " + std::to_string(owner) + "); not asking it";
        return Asked::Failed;
    }
    std::string reply;
    bool sent = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // A fixed point in time for the whole reply, so that an answer arriving in small pieces cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + CLIENT_DEADLINE;
    // The reply may come in several reads. The loop ends at a newline, at 4096 bytes or more, at
    // the deadline, or when the console closes.
    while (sent && reply.find('\n') == std::string::npos && reply.size() < 4096) {
        WaitSet replied;
        replied.add(fd, POLLIN);
        if (replied.waitUntil(deadline) != Woke::Ready) break;
        char buffer[1024];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    reply = reply.substr(0, reply.find('\n'));
    if (reply.starts_with("ok ")) {
        answer = reply.substr(3);
        return Asked::Done;
    }
    error = reply.starts_with("error ") ? "the console refused: " + reply.substr(6) : "the console did not answer";
    return Asked::Failed;
}

}  // namespace

bool askForPairing(const std::string& path, const std::string& name, std::string& address, std::string& error)
{
    return ask(path, name + "\n", address, error) == Asked::Done;
}

Asked askToUnpair(const std::string& path, const std::string& name, size_t& ended, std::string& error)
{
    std::string answer;
    const Asked asked = ask(path, std::string(UNPAIR) + name + "\n", answer, error);
    // Zero unless the console answered with a number, so the caller's old value does not survive a
    // failure.
    ended = 0;
    if (asked == Asked::Done) std::from_chars(answer.data(), answer.data() + answer.size(), ended);
    return asked;
}

}  // namespace host
