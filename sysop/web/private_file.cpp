/*
 * Reads and writes small files whole, with the checks made on the opened descriptor and the
 * replacement made by rename.
 */
#include "sysop/web/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

bool readPrivateFile(const std::string& path, size_t max, std::string& text, bool& missing, std::string& error)
{
    missing = false;
    // Without blocking: a FIFO put in its place must not hold the console.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Lets the caller tell a file not yet made from one that is there but cannot be opened.
        missing = errno == ENOENT;
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status{};
    std::string why;
    ssize_t n = -1;
    // With a max of 100 the buffer holds 101 bytes: reading 101 means too long, reading 100 is
    // accepted.
    text.assign(max + 1, '\0');  // one more, to tell an overlong file
    // fstat looks at the file already opened, so swapping the path afterwards cannot change what
    // was checked.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = path + " is not a plain file";
    } else if (status.st_uid != geteuid()) {
        why = path + " belongs to another user";
    } else if ((status.st_mode & 077) != 0) {
        // Any permission bit for group or others refuses the file: 0640 leaves 040 under the mask,
        // 0600 leaves nothing.
        why = path + " may be read by other users";
    } else if ((n = read(fd, text.data(), text.size())) < 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
    } else if (static_cast<size_t>(n) > max) {
        why = path + " is longer than " + std::to_string(max) + " bytes";
    }
    close(fd);
    if (!why.empty()) {
        error = why;
        return false;
    }
    text.resize(static_cast<size_t>(n));
    return true;
}

bool writePrivateFile(const std::string& path, const std::string& text, std::string& error)
{
    const std::string temporary = path + ".new";
    // A leftover from an interrupted write would make O_EXCL fail.
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The call stands left of && so that it runs even after a failed write, as does close() below.
    written = fchmod(fd, 0600) == 0 && written;
    written = close(fd) == 0 && written;
    // rename replaces the name in one step, so the old file stays whole if anything before it
    // failed.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace host
