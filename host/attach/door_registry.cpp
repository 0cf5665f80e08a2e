// The per-user directory of running doors and the files each door publishes in it.
#include "host/attach/door_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>

#include "host/view/cp437.h"

namespace host {
namespace {

constexpr std::string_view SOCKET_SUFFIX = ".sock";
constexpr std::string_view INFO_SUFFIX = ".info";

std::string userName()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name[0] != '\0' &&
        std::strchr(found->pw_name, '/') == nullptr) {
        return found->pw_name;
    }
    return std::to_string(geteuid());
}

// A door killed outright stays a zombie until its parent waits for it, and kill() still
// finds a zombie: its state in /proc tells.
bool processRuns(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');  // the state follows the name, which may hold anything
    if (name == std::string::npos || name + 2 >= stat.size()) return true;
    return stat[name + 2] != 'Z' && stat[name + 2] != 'X';
}

// A real directory of this user: false with the reason when not.
bool ownDirectory(const std::string& directory, const struct stat& info, std::string& error)
{
    if (!S_ISDIR(info.st_mode)) {
        error = directory + " is not a directory";
        return false;
    }
    if (info.st_uid != geteuid()) {
        error = directory + " belongs to another user";
        return false;
    }
    return true;
}

// Where the client may look for doors: a private directory of this user. False, with no
// reason, when it does not exist.
bool privateDirectory(const std::string& directory, std::string& error)
{
    struct stat info{};
    if (lstat(directory.c_str(), &info) != 0) {
        if (errno != ENOENT) error = directory + ": " + std::strerror(errno);
        return false;
    }
    if (!ownDirectory(directory, info, error)) return false;
    if ((info.st_mode & 077) != 0) {
        error = directory + " is open to other users";
        return false;
    }
    return true;
}

void addRunningDoors(const std::string& directory, std::vector<RunningDoor>& doors)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.ends_with(SOCKET_SUFFIX)) continue;
        std::string_view digits = name.substr(0, name.size() - SOCKET_SUFFIX.size());
        pid_t pid = 0;
        auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (fault != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
        RunningDoor door;
        door.pid = pid;
        door.socketPath = directory + "/" + std::string(name);
        struct stat status{};
        if (lstat(door.socketPath.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || !processRuns(pid)) continue;
        readDoorInfo(doorInfoPath(door.socketPath), door.info);
        doors.push_back(door);
    }
    closedir(dir);
}

}  // namespace

std::string glyphText(std::string_view cp437)
{
    std::string out;
    for (char ch : cp437) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(ch)));
    return out;
}

std::string doorDirectory(const char* xdgRuntimeDir)
{
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') return std::string(xdgRuntimeDir) + "/quendrix";
    return "/tmp/quendrix-" + userName();
}

std::vector<std::string> doorDirectories(const char* xdgRuntimeDir)
{
    std::vector<std::string> directories{doorDirectory(xdgRuntimeDir)};
    if (std::string tmp = doorDirectory(nullptr); tmp != directories[0]) directories.push_back(std::move(tmp));
    return directories;
}

bool prepareDoorDirectory(const std::string& directory, std::string& error)
{
    if (mkdir(directory.c_str(), 0700) == 0) {
        chmod(directory.c_str(), 0700);  // whatever the umask took away
        return true;
    }
    if (errno != EEXIST) {
        error = "cannot make " + directory + ": " + std::strerror(errno);
        return false;
    }
    struct stat info{};
    if (lstat(directory.c_str(), &info) != 0) {
        error = directory + " is not a directory";
        return false;
    }
    if (!ownDirectory(directory, info, error)) return false;
    if ((info.st_mode & 077) != 0 && chmod(directory.c_str(), 0700) != 0) {
        error = "cannot make " + directory + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string doorSocketPath(const std::string& directory, pid_t pid)
{
    return directory + "/" + std::to_string(pid) + std::string(SOCKET_SUFFIX);
}

std::string doorInfoPath(const std::string& socketPath)
{
    std::string_view stem = socketPath;
    if (stem.ends_with(SOCKET_SUFFIX)) stem.remove_suffix(SOCKET_SUFFIX.size());
    return std::string(stem) + std::string(INFO_SUFFIX);
}

std::string callStateName(pc::CallState state)
{
    switch (state) {
    case pc::CallState::WaitingForName: return "waiting for a name";
    case pc::CallState::WaitingForReason: return "waiting for a reason";
    case pc::CallState::Paging: return "paging";
    case pc::CallState::InChat: return "in chat";
    }
    return "starting";
}

DoorInfo doorInfoOf(const pc::CallReport& report)
{
    DoorInfo info{report.node, glyphText(report.caller), callStateName(report.state)};
    if (report.state == pc::CallState::Paging) info.reason = glyphText(report.reason);
    return info;
}

bool writeDoorInfo(const std::string& path, const DoorInfo& info)
{
    const int64_t since = info.since != 0 ? info.since : static_cast<int64_t>(time(nullptr));
    std::string text =
        "node " + std::to_string(info.node) + "\ncaller " + info.caller + "\nstate " + info.state + "\n";
    if (!info.reason.empty()) text += "reason " + info.reason + "\n";
    text += "since " + std::to_string(since) + "\n";
    const std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool readDoorInfo(const std::string& path, DoorInfo& info)
{
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) return false;
    std::ifstream in(path);
    if (!in) return false;
    info = DoorInfo{};
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("node ")) {
            unsigned node = 0;
            std::from_chars(line.data() + 5, line.data() + line.size(), node);
            info.node = static_cast<uint16_t>(std::min(node, 65535u));
        } else if (line.starts_with("caller ")) {
            info.caller = line.substr(7);
        } else if (line.starts_with("state ")) {
            info.state = line.substr(6);
        } else if (line.starts_with("reason ")) {
            info.reason = line.substr(7);
        } else if (line.starts_with("since ")) {
            std::from_chars(line.data() + 6, line.data() + line.size(), info.since);
        }
    }
    return true;
}

std::vector<RunningDoor> runningDoors(const std::vector<std::string>& directories, std::vector<std::string>& refused)
{
    std::vector<RunningDoor> doors;
    for (const std::string& directory : directories) {
        std::string error;
        if (privateDirectory(directory, error)) addRunningDoors(directory, doors);
        else if (!error.empty()) refused.push_back(error);
    }
    std::sort(doors.begin(), doors.end(), [](const RunningDoor& a, const RunningDoor& b) { return a.pid < b.pid; });
    return doors;
}

}  // namespace host
