// The checked connection to a door's socket: the file's owner before, the listener's
// credentials after, since the file may be replaced between the two in a directory others
// could enter.
#include "common/door_connection.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/door_registry.h"

namespace host {
namespace {

// Each step of connectToDoor that fails puts one text in error and returns -1, closing the
// descriptor first if it is already open; on success the caller owns it. The path is judged with
// lstat before a socket is made, and the peer with SO_PEERCRED once connected. systemError words
// an errno value for these texts and adds what it means for a door.
std::string systemError(int cause)
{
    std::string text = std::strerror(cause);
    if (cause == ECONNREFUSED || cause == ENOENT) text += " (no door listens there)";
    if (cause == EACCES) text += " (the door belongs to another user)";
    return text;
}

}  // namespace

int connectToDoor(const std::string& path, std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the copy below takes the closing zero with
    // it.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "no such socket";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat file{};
    if (lstat(path.c_str(), &file) != 0) {
        error = systemError(errno);
        return -1;
    }
    if (!S_ISSOCK(file.st_mode)) {
        error = "not a socket";
        return -1;
    }
    if (file.st_uid != geteuid()) {
        error = "the socket belongs to another user (uid " + std::to_string(file.st_uid) + "), not to you";
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = systemError(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        error = std::string("cannot tell who listens there: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    // Root passes here but not in the file check above: a root listener is accepted only behind a
    // socket file this user owns.
    if (!peerAllowed(peer.uid, geteuid())) {
        error = "the process listening there (pid " + std::to_string(peer.pid) + ") is another user's (uid " +
                std::to_string(peer.uid) + ")";
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace host
