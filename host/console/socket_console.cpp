// The socket console. One client at a time: a newer one takes over (the old terminal may be
// gone unnoticed). Frames are rendered only once the last one has gone out, so a slow client
// never makes the door buffer more than one frame: the renderer's shadow holds what it was
// sent, and the next frame carries everything that changed meanwhile.
#include "host/console/socket_console.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/keyboard.h"
#include "pc/video.h"

namespace host {
namespace {

constexpr int BACKLOG = 4;
constexpr size_t READ_CHUNK = 4096;
constexpr size_t OUTPUT_LIMIT = 256 * 1024;  // a client that reads nothing is let go

bool socketAddress(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void watchReading(int set, int operation, int fd, bool writing = false)
{
    epoll_event event{};
    event.events = writing ? EPOLLIN | EPOLLOUT : EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(set, operation, fd, &event);
}

// Someone still listens at the path: another door.
bool listenedOn(const sockaddr_un& address)
{
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    bool answered = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return answered;
}

std::string userText(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    std::string text = "uid " + std::to_string(uid);
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        text = std::string(found->pw_name) + " (" + text + ")";
    }
    return text;
}

// A connection that is turned away hears why; a fresh socket always takes these few bytes.
void sendNoticeAndClose(int fd, const std::string& text)
{
    std::string bytes;
    appendMessage(bytes, AttachMessageType::Notice, text);
    ssize_t ignored = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    close(fd);
}

}  // namespace

std::unique_ptr<SocketConsole> SocketConsole::open(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        error = "socket path " + path + " is empty or longer than " + std::to_string(sizeof address.sun_path - 1);
        return nullptr;
    }
    struct stat existing{};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = path + " exists and is not a socket";
            return nullptr;
        }
        // Planted first by another user, who would get the door's connection (and keep its
        // place): refused by its owner before anything connects to it, as attach refuses one.
        if (existing.st_uid != geteuid()) {
            error = path + " is a socket of " + userText(existing.st_uid) + ", not of the door's user " +
                    userText(geteuid()) + ": the door neither connects to it nor replaces it";
            return nullptr;
        }
        if (listenedOn(address)) {
            error = path + " is in use by another door";
            return nullptr;
        }
        unlink(path.c_str());
    }
    std::unique_ptr<SocketConsole> console(new SocketConsole());
    console->path_ = path;
    console->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (console->listenFd_ < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return nullptr;
    }
    // The socket is born 0600: nobody else can reach it between bind and chmod.
    mode_t previousMask = umask(0177);
    int bound = bind(console->listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bindError = errno;
    umask(previousMask);
    if (bound != 0) {
        error = "cannot listen at " + path + ": " + std::strerror(bindError);
        return nullptr;
    }
    struct stat made{};
    if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &made) != 0 || listen(console->listenFd_, BACKLOG) != 0) {
        error = "cannot listen at " + path + ": " + std::strerror(errno);
        unlink(path.c_str());
        return nullptr;
    }
    console->waitSet_ = epoll_create1(EPOLL_CLOEXEC);
    if (console->waitSet_ < 0) {
        error = std::string("cannot watch the socket: ") + std::strerror(errno);
        unlink(path.c_str());
        return nullptr;
    }
    watchReading(console->waitSet_, EPOLL_CTL_ADD, console->listenFd_);
    console->device_ = made.st_dev;
    console->inode_ = made.st_ino;
    console->publish(DoorInfo{});
    return console;
}

SocketConsole::~SocketConsole() { restore(); }

void SocketConsole::present(const pc::VideoState& video, bool scrollLock)
{
    if (clientFd_ < 0 || !flush()) return;
    const Frame& frame = renderer_.render(video, scrollLock);
    if (frame.empty()) return;
    send(AttachMessageType::Frame, encodeFrame(frame));
}

void SocketConsole::readKeys(pc::Keyboard& keyboard)
{
    if (restored_) return;
    acceptWaiting();
    if (clientFd_ < 0) return;
    deliver(keyboard);
    if (!heldKey_) {
        readClient();
        deliver(keyboard);
    }
}

pc::WaitHandle SocketConsole::waitHandle() const
{
    // A key the keyboard buffer had no room for: the machine asks for it at every service.
    if (restored_ || heldKey_) return {};
    // Until a slow client has taken its frame, the set also wakes when it takes more.
    return pc::WaitHandle{waitSet_, false};
}

void SocketConsole::tone(uint16_t hz)
{
    // As on the terminal view: one bell per tone that starts after silence.
    if (hz != 0 && toneHz_ == 0) ringBell();
    toneHz_ = hz;
}

void SocketConsole::ringBell()
{
    if (clientFd_ < 0) return;
    send(AttachMessageType::Bell);
}

void SocketConsole::publish(const DoorInfo& info)
{
    published_ = info;
    if (published_.since == 0) published_.since = static_cast<int64_t>(time(nullptr));  // kept when written again
    published_.attached = clientFd_ >= 0;
    if (!restored_) writeDoorInfo(doorInfoPath(path_), published_);
}

bool SocketConsole::takeReply(pc::SysopReply& reply)
{
    if (!reply_) return false;
    reply = std::move(*reply_);
    reply_.reset();
    return true;
}

void SocketConsole::restore()
{
    if (restored_) return;
    restored_ = true;
    flush();
    dropClient();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    if (waitSet_ >= 0) close(waitSet_);
    waitSet_ = -1;
    struct stat current{};
    if (lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ && current.st_ino == inode_) {
        unlink(path_.c_str());
    }
    unlink(doorInfoPath(path_).c_str());
}

void SocketConsole::acceptWaiting()
{
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN: nobody else is waiting
        ucred peer{};
        socklen_t length = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) {
            sendNoticeAndClose(fd, "quendrix: refused: the door cannot tell who you are");
            continue;
        }
        if (!peerAllowed(peer.uid, geteuid())) {
            sendNoticeAndClose(fd, "quendrix: refused: this door belongs to " + userText(geteuid()) + ", not to " +
                                       userText(peer.uid));
            continue;
        }
        if (clientFd_ >= 0) {
            flush();
            if (clientFd_ >= 0) {
                epoll_ctl(waitSet_, EPOLL_CTL_DEL, clientFd_, nullptr);
                sendNoticeAndClose(clientFd_, "quendrix: another client has attached to this door");
            }
        }
        clientFd_ = fd;
        watchingWrites_ = false;
        watchReading(waitSet_, EPOLL_CTL_ADD, clientFd_);
        reader_ = AttachReader{};
        heldKey_.reset();
        output_.clear();
        renderer_.invalidate();  // the newcomer gets the whole screen
        if (!published_.attached) publish(published_);
    }
}

void SocketConsole::readClient()
{
    char buffer[READ_CHUNK];
    ssize_t n = recv(clientFd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
        return;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dropClient();
}

void SocketConsole::deliver(pc::Keyboard& keyboard)
{
    if (heldKey_) {
        if (!keyboard.push(*heldKey_)) return;
        heldKey_.reset();
    }
    AttachMessage message;
    while (clientFd_ >= 0 && reader_.next(message)) {
        uint16_t code = 0;
        switch (message.type) {
        case AttachMessageType::Key:
            if (!decodeKeyCode(message.payload, code)) break;
            if (!keyboard.push(code)) {
                heldKey_ = code;
                return;
            }
            break;
        case AttachMessageType::ScrollLock: keyboard.toggleScrollLock(); break;
        case AttachMessageType::Redraw: renderer_.invalidate(); break;
        case AttachMessageType::Reply: {
            pc::SysopReply reply;
            if (decodeReply(message.payload, reply)) reply_ = std::move(reply);
            break;
        }
        default: break;  // the door's own messages mean nothing coming back
        }
    }
    if (reader_.broken()) dropClient();
}

void SocketConsole::send(AttachMessageType type, std::string_view payload)
{
    appendMessage(output_, type, payload);
    if (output_.size() > OUTPUT_LIMIT) {
        dropClient();
        return;
    }
    flush();
}

bool SocketConsole::flush()
{
    while (clientFd_ >= 0 && !output_.empty()) {
        ssize_t n = ::send(clientFd_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            output_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        dropClient();
    }
    watchClientWriting(!output_.empty());
    return clientFd_ >= 0 && output_.empty();
}

void SocketConsole::watchClientWriting(bool writing)
{
    if (clientFd_ < 0 || writing == watchingWrites_) return;
    watchReading(waitSet_, EPOLL_CTL_MOD, clientFd_, writing);
    watchingWrites_ = writing;
}

void SocketConsole::dropClient()
{
    if (clientFd_ >= 0) {
        epoll_ctl(waitSet_, EPOLL_CTL_DEL, clientFd_, nullptr);
        close(clientFd_);
    }
    const bool had = clientFd_ >= 0;
    clientFd_ = -1;
    watchingWrites_ = false;
    output_.clear();
    heldKey_.reset();
    reader_ = AttachReader{};
    if (had) publish(published_);
}

}  // namespace host
