// Error lines for the sysop, kept from the caller.
#include "common/error_line.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "common/utf8_codec.h"
#include "common/log_line.h"

namespace host {
namespace {

constexpr mode_t LOG_FILE_MODE = 0600;

bool sameFile(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The descriptors a line value puts the caller on: stdio's two, fd:N's one. Read from the
// kind alone, so a value whose options are wrong is still kept from.
bool valueUses(std::string_view value, int errorFd)
{
    std::string_view kind = value.substr(0, value.find(','));
    if (kind == "stdio") return sameFile(errorFd, STDIN_FILENO) || sameFile(errorFd, STDOUT_FILENO);
    if (!kind.starts_with("fd:")) return false;
    int fd = -1;
    std::string_view number = kind.substr(3);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    return error == std::errc() && end == number.data() + number.size() && sameFile(errorFd, fd);
}

// The text's lines, each without its control bytes; empty lines are none.
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines(1);
    for (char ch : text) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte == '\n') {
            if (!lines.back().empty()) lines.emplace_back();
        } else if (byte >= 0x20 && byte != 0x7F) {
            lines.back() += ch;
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

std::string userName(uid_t uid)
{
    std::vector<char> buffer(4096);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

// The sysop's log file, opened to append: a symlink (planted by someone else, or not) is
// refused, and so is anything but a regular file, which a FIFO's open would not even return,
// and a file of another user's, who would read every line the door writes there.
int openLogFile(const std::string& path, std::string& error)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, LOG_FILE_MODE);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        error = "not a regular file";
        return -1;
    }
    if (fd >= 0 && info.st_uid != geteuid()) {
        close(fd);
        error = "it belongs to " + userName(info.st_uid) + ", not to the door's user " + userName(geteuid());
        return -1;
    }
    // A FIFO with no reader, or a device with none behind it, refuses an open that does not wait.
    if (fd < 0 && errno == ENXIO) error = "not a regular file";
    if (fd < 0 && error.empty()) {
        error = errno == ELOOP ? "a symbolic link, which the door does not follow" : std::strerror(errno);
    }
    return fd;
}

// The lines appended to the log file in one write, each stamped.
bool appendToLog(const std::string& path, const std::vector<std::string>& lines, std::string& error)
{
    const int fd = openLogFile(path, error);
    if (fd < 0) return false;
    std::string out;
    for (const std::string& line : lines) out += logLine(LogPlace::File, line) + "\n";
    // One write as a rule: O_APPEND keeps it whole beside other doors' lines.
    const bool written = writeAll(fd, out);
    if (!written) error = std::strerror(errno);
    close(fd);
    return written;
}

bool systemLogListens()
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        const bool listens = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (listens) return true;
    }
    return false;
}

}  // namespace

bool errorOutputReachesCaller(const Environment& environment, int errorFd)
{
    for (int com = 1; com <= 4; ++com) {
        const char* value = environment(("QUENDRIX_COM" + std::to_string(com)).c_str());
        if (value != nullptr && valueUses(value, errorFd)) return true;
    }
    return false;
}

std::string doorErrorText(std::string_view cp437)
{
    std::string text;
    for (char ch : cp437) utf8Encode(static_cast<uint8_t>(ch), text);
    return text;
}

bool systemLogLine(std::string_view line)
{
    // syslog(3) drops a line silently when nothing listens on /dev/log.
    if (!systemLogListens()) return false;
    openlog("quendrix", LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
    closelog();
    return true;
}

bool writeErrorLines(const Environment& environment, std::string_view text, int errorFd, const SystemLog& systemLog,
                     const std::string& fallbackLog)
{
    std::vector<std::string> lines = linesOf(text);
    if (lines.empty()) return false;
    bool logRefused = false;
    if (const char* path = environment("QUENDRIX_LOG"); path != nullptr && *path != '\0') {
        std::string error;
        if (appendToLog(path, lines, error)) return false;
        logRefused = true;
        const std::string instead = errorOutputReachesCaller(environment, errorFd) ? "the system log" : "stderr";
        const std::vector<std::string> said = linesOf("QUENDRIX_LOG=" + std::string(path) + ": cannot append to it: " +
                                                      error + "; the door's error lines go to " + instead + "\n");
        lines.insert(lines.begin(), said.begin(), said.end());
    }
    if (errorOutputReachesCaller(environment, errorFd)) {
        for (size_t at = 0; at < lines.size(); ++at) {
            if (systemLog(logLine(LogPlace::Syslog, lines[at]))) continue;
            std::string error;
            appendToLog(fallbackLog, std::vector<std::string>(lines.begin() + static_cast<ptrdiff_t>(at), lines.end()),
                        error);  // no system log and no file: nothing else to tell it
            break;
        }
        return logRefused;
    }
    std::string out;
    for (const std::string& line : lines) out += logLine(LogPlace::Stream, line) + "\n";
    writeAll(errorFd, out);  // a log that cannot be written to: nothing else to tell it
    return logRefused;
}

bool errorLinesWaitForTheEnd(const Environment& environment, int errorFd, bool terminalView)
{
    if (!terminalView || isatty(errorFd) == 0) return false;
    if (const char* path = environment("QUENDRIX_LOG"); path != nullptr && *path != '\0') return false;
    return !errorOutputReachesCaller(environment, errorFd);
}

void ErrorLinesAtOnce::write(std::string_view cp437)
{
    const Environment withoutLog = [this](const char* name) -> const char* {
        return std::string_view(name) == "QUENDRIX_LOG" ? nullptr : environment_(name);
    };
    if (writeErrorLines(logRefused_ ? withoutLog : environment_, doorErrorText(cp437), errorFd_)) logRefused_ = true;
}

int errorLogDescriptor(const Environment& environment, int errorFd)
{
    if (const char* path = environment("QUENDRIX_LOG"); path != nullptr && *path != '\0') {
        std::string error;
        const int fd = openLogFile(path, error);
        if (fd >= 0) return fd;
    }
    if (errorOutputReachesCaller(environment, errorFd)) return -1;
    return fcntl(errorFd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace host
