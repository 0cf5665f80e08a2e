// The per-user directory of running doors and the files each door publishes in it.
#include "common/door_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>

#include "common/view/cp437.h"

namespace host {
namespace {

// Chooses and prepares the directory for a door's socket, and finds running doors again from what
// lies in such directories. openDoorDirectory tries the preferred place, the state directory and
// then /tmp, tidying as it goes; writeDoorInfo then publishes the call beside the socket. For the
// reading side, doorDirectories lists the candidates and runningDoors walks them without changing
// them, checking owner, mode and process before it reads an info file. The two sides meet only in
// the file system, so the file names, the mode bits and the line prefixes must stay the same in
// both.
constexpr std::string_view SOCKET_SUFFIX = ".sock";
constexpr std::string_view INFO_SUFFIX = ".info";
// A slash, ten digits and five characters of suffix make 16. A pid has no more than ten digits, so
// usableDirectory can judge a directory before the pid is known.
constexpr size_t LONGEST_SOCKET_NAME = 16;  // "/4294967295.sock"

// This user's entry in the user database: its name and its home, empty when unknown.
void userEntry(std::string& name, std::string& home)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // On failure both strings stay as they were, which callers read as unknown. The fields of
    // entry point into buffer, so they are copied out before it goes away.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return;
    name = found->pw_name;
    if (found->pw_dir != nullptr && found->pw_dir[0] == '/') home = found->pw_dir;
}

std::string userName()
{
    std::string name;
    std::string home;
    userEntry(name, home);
    // The name becomes part of a path in /tmp, where a slash would lead into another directory;
    // the numeric uid stands in for such a name or for none.
    if (name.empty() || name.find('/') != std::string::npos) return std::to_string(geteuid());
    return name;
}

std::string databaseHome()
{
    std::string name;
    std::string home;
    userEntry(name, home);
    return home;
}

std::string stateUnder(std::string home)
{
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home + "/.local/state/quendrix";
}

// A name from a directory that anybody may have chosen, fit for a line on a terminal.
std::string printable(std::string_view text)
{
    std::string out;
    // Bytes from 80h up are negative where char is signed and above 7Eh where it is not, so they
    // become '?' either way.
    for (char ch : text) out.push_back(ch >= 0x20 && ch <= 0x7E ? ch : '?');
    return out;
}

// A door killed outright stays a zombie until its parent waits for it, and kill() still
// finds a zombie: its state in /proc tells.
bool processRuns(pid_t pid)
{
    // EPERM means that the process exists but may not be signalled, so only the other errors count
    // as gone.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');  // the state follows the name, which may hold anything
    // When /proc gives nothing to read, the answer of kill() stands and the process counts as
    // running.
    if (name == std::string::npos || name + 2 >= stat.size()) return true;
    // In "1234 (door) S 1" the last ')' is followed by a blank and then the state letter, hence
    // the 2. Z is a zombie and X a dead process.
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
        error = directory + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        return false;
    }
    return true;
}

// What other users put in the directory while they could enter it: nothing of theirs may pass
// for a door of ours.
void removeOthersFiles(const std::string& directory, std::string& notes)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    std::string removed;
    std::string kept;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        struct stat info{};
        // Links are not followed, so it is the owner of the link itself that counts, and unlinkat
        // below removes the link and not its target.
        if (name == "." || name == ".." || fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_uid == geteuid()) {
            continue;
        }
        // AT_REMOVEDIR takes only an empty directory; one with something in it stays and is named
        // among those that cannot be removed.
        const bool gone = unlinkat(dirfd(dir), entry->d_name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0;
        std::string& list = gone ? removed : kept;
        list += (list.empty() ? "" : ", ") + printable(name);
    }
    closedir(dir);
    if (!removed.empty()) notes += "removed what other users had put in " + directory + ": " + removed + "\n";
    if (!kept.empty()) notes += "cannot remove what other users put in " + directory + ": " + kept + "\n";
}

// This user's directories that doors made in /tmp when they had no other, by name.
std::vector<std::string> ownTmpDirectories()
{
    const std::string prefix = "quendrix-" + userName() + ".";
    std::vector<std::string> found;
    DIR* dir = opendir("/tmp");
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        struct stat info{};
        if (name.starts_with(prefix) && fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
            found.push_back("/tmp/" + std::string(name));
        }
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes privateTmpDirectory try the same earlier
    // directory first each time.
    std::sort(found.begin(), found.end());
    return found;
}

// A directory the door's socket can go in: room for its name, and ours to make or take.
bool usableDirectory(const std::string& directory, std::string& notes, std::string& error)
{
    // The >= leaves room for the closing zero. With a sun_path of 108 bytes, as on Linux, a
    // directory of 91 characters passes (107) and one of 92 does not (108).
    if (directory.size() + LONGEST_SOCKET_NAME >= sizeof(sockaddr_un::sun_path)) {
        error = directory + " is too long a path for a socket";
        return false;
    }
    return prepareDoorDirectory(directory, notes, error);
}

// A private directory of the door's own in /tmp, whose name nobody can take first.
bool privateTmpDirectory(std::string& directory, std::string& notes, std::string& error)
{
    for (const std::string& earlier : ownTmpDirectories()) {
        std::string ignored;
        // Why an earlier directory failed is dropped, because the next one, or a new one, can
        // still serve. Notes about files removed from it are kept.
        if (usableDirectory(earlier, notes, ignored)) {
            directory = earlier;
            return true;
        }
    }
    std::string pattern = "/tmp/quendrix-" + userName() + ".XXXXXX";
    // mkdtemp makes the directory with mode 0700 and writes the chosen name over the X's, so
    // pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a directory in /tmp: " + std::string(std::strerror(errno));
        return false;
    }
    directory = pattern;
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
    // 077 covers the bits of group and others: 0750 leaves 050 and is refused.
    // prepareDoorDirectory would tighten the mode instead, but a client that only looks changes
    // nothing.
    if ((info.st_mode & 077) != 0) {
        error = directory + " is open to other users";
        return false;
    }
    return true;
}

// The door of a socket in a private directory, its directory already checked.
bool doorOfSocket(const std::string& directory, std::string_view name, RunningDoor& door)
{
    if (!name.ends_with(SOCKET_SUFFIX)) return false;
    std::string_view digits = name.substr(0, name.size() - SOCKET_SUFFIX.size());
    pid_t pid = 0;
    auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The whole stem must be a positive number: "1234.sock" gives 1234, while "12a.sock" stops at
    // the a and is refused. Zero or a negative number must not reach kill(), which would take it
    // for a group of processes.
    if (fault != std::errc() || end != digits.data() + digits.size() || pid <= 0) return false;
    // addRunningDoors passes the same object for each entry, so what the previous door left in it
    // must go first.
    door = RunningDoor{};
    door.pid = pid;
    door.socketPath = directory + "/" + std::string(name);
    struct stat status{};
    // A socket another user put here while the directory was open is no door of ours.
    if (lstat(door.socketPath.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != geteuid() ||
        !processRuns(pid)) {
        return false;
    }
    // The result is not looked at: a door whose info file is missing still counts as running, with
    // the defaults of DoorInfo.
    readDoorInfo(doorInfoPath(door.socketPath), door.info);
    return true;
}

void addRunningDoors(const std::string& directory, std::vector<RunningDoor>& doors)
{
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    RunningDoor door;
    while (dirent* entry = readdir(dir)) {
        if (doorOfSocket(directory, entry->d_name, door)) doors.push_back(door);
    }
    closedir(dir);
}

}  // namespace

std::string glyphText(std::string_view cp437)
{
    std::string out;
    // Without the cast, a byte from 80h up could turn negative where char is signed and miss its
    // place in the code page.
    for (char ch : cp437) appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(ch)));
    return out;
}

std::string glyphLines(std::string_view cp437)
{
    std::string out;
    // The <= keeps an empty last line: for "a\n" the second pass starts at 2, the size, and adds
    // the separator with nothing after it. An empty text takes one pass and stays empty.
    for (size_t start = 0; start <= cp437.size();) {
        const size_t end = std::min(cp437.find('\n', start), cp437.size());
        out += (start == 0 ? "" : "\n") + glyphText(cp437.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string doorDirectory(const char* xdgRuntimeDir)
{
    // An empty or relative value counts as not set, since the socket's place must not depend on
    // the working directory.
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') return std::string(xdgRuntimeDir) + "/quendrix";
    return "/tmp/quendrix-" + userName();
}

std::string stateDoorDirectory(const Environment& environment)
{
    if (const char* state = environment("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::string(state) + "/quendrix";
    }
    if (const char* home = environment("HOME"); home != nullptr && home[0] == '/') return stateUnder(home);
    const std::string home = databaseHome();
    return home.empty() ? "" : stateUnder(home);
}

std::vector<std::string> doorDirectories(const Environment& environment)
{
    std::vector<std::string> directories;
    auto add = [&directories](std::string directory) {
        // The same place can come from several sources, as the first two do without
        // XDG_RUNTIME_DIR; listed twice, its doors would be found twice.
        if (!directory.empty() && std::find(directories.begin(), directories.end(), directory) == directories.end()) {
            directories.push_back(std::move(directory));
        }
    };
    add(doorDirectory(environment("XDG_RUNTIME_DIR")));
    add(doorDirectory(nullptr));
    add(stateDoorDirectory(environment));
    // HOME may differ between the door's environment and the client's, so the home in the user
    // database is searched as well.
    if (const std::string home = databaseHome(); !home.empty()) add(stateUnder(home));
    for (std::string& directory : ownTmpDirectories()) add(std::move(directory));
    return directories;
}

void makeParentDirectories(const std::string& directory)
{
    // The search starts at 1 to pass over the root, and the last component is left to
    // prepareDoorDirectory. Results are ignored: most parents exist already, and a parent that
    // could not be made shows when the directory itself fails.
    for (size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1)) {
        mkdir(directory.substr(0, slash).c_str(), 0700);
    }
}

bool prepareDoorDirectory(const std::string& directory, std::string& notes, std::string& error)
{
    // Making comes before looking, so success proves that the directory is new. Whatever already
    // has the name, a link included, gives EEXIST and goes through the checks below.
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
    // The directory is closed to others before removeOthersFiles walks it, so that they cannot add
    // entries behind the walk.
    if ((info.st_mode & 077) != 0 && chmod(directory.c_str(), 0700) != 0) {
        error = "cannot make " + directory + " private: " + std::strerror(errno);
        return false;
    }
    removeOthersFiles(directory, notes);
    return true;
}

bool openDoorDirectory(const std::string& preferred, const std::string& state, std::string& directory,
                       std::string& notes, std::string& error)
{
    directory.clear();
    // Notes about removed files are gathered apart, so they come after the line that says where
    // the socket went, and notes is left alone when no directory can be had.
    std::string found;
    std::string reasons;
    if (usableDirectory(preferred, found, reasons)) {
        directory = preferred;
        notes += found;
        return true;
    }
    std::string reason;
    if (!state.empty()) {
        makeParentDirectories(state);
        if (usableDirectory(state, found, reason)) directory = state;
        else reasons += "; " + reason;
    }
    // An empty directory here means that the state directory was missing or refused; only then is
    // /tmp tried.
    if (directory.empty() && !privateTmpDirectory(directory, found, reason)) {
        error = reasons + "; " + reason;
        return false;
    }
    notes += reasons + "; the console's socket is in " + directory + " instead\n" + found;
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
    case pc::CallState::PageMissed: return "page missed";
    case pc::CallState::PageCalledOff: return "page called off";
    case pc::CallState::Unanswered: return "unanswered";
    case pc::CallState::MessageLeft: return "message left";
    }
    return "starting";
}

DoorInfo doorInfoOf(const pc::CallReport& report)
{
    // A Tab typed into a reason or a message is a blank to whoever reads it, not the PC's glyph for 09h.
    auto blanks = [](std::string cp437) {
        std::replace(cp437.begin(), cp437.end(), '\t', ' ');
        return cp437;
    };
    // Blanks go in before the conversion, since afterwards a Tab would already be a glyph. A line
    // break in a name or reason becomes a glyph too, so it cannot start a line of its own in the
    // info file.
    auto text = [&](const std::string& cp437) { return glyphText(blanks(cp437)); };
    DoorInfo info{report.node, text(report.caller), callStateName(report.state)};
    const bool paged = report.state == pc::CallState::Paging || report.state == pc::CallState::Unanswered ||
                       report.state == pc::CallState::MessageLeft;
    if (paged) info.reason = text(report.reason);
    // The message keeps its line breaks, because writeDoorInfo splits it there into one "message"
    // line each.
    if (report.state == pc::CallState::MessageLeft) info.message = glyphLines(blanks(report.message));
    return info;
}

bool writeDoorInfo(const std::string& path, const DoorInfo& info)
{
    const int64_t since = info.since != 0 ? info.since : static_cast<int64_t>(time(nullptr));
    std::string text =
        "node " + std::to_string(info.node) + "\ncaller " + info.caller + "\nstate " + info.state + "\n";
    if (!info.reason.empty()) text += "reason " + info.reason + "\n";
    // "a\n\nb" gives "message a", "message " and "message b"; readDoorInfo joins them again with
    // line breaks. An empty message writes no line at all.
    for (size_t start = 0; !info.message.empty() && start <= info.message.size();) {
        const size_t end = std::min(info.message.find('\n', start), info.message.size());
        text += "message " + info.message.substr(start, end - start) + "\n";
        start = end + 1;
    }
    if (!info.answerCode.empty()) text += "answer " + info.answerCode + "\n";
    if (!info.busyCode.empty()) text += "busy " + info.busyCode + "\n";
    if (!info.line.empty()) text += "line " + info.line + "\n";
    if (info.attached) text += "attached\n";
    text += "since " + std::to_string(since) + "\n";
    const std::string temporary = path + ".new";
    // O_TRUNC clears what an interrupted write left behind, and O_NOFOLLOW refuses a link in its
    // place. Mode 0600 matters because the text can carry the page's single-use codes.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition, so the descriptor is released even after a short write,
    // and an error it reports counts as a failed write.
    written = close(fd) == 0 && written;
    // Until the rename succeeds the old file stays as it was; on failure only the temporary one is
    // removed.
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
    // Reset only once the file is open, so a false return leaves the caller's info untouched, and
    // a line missing from the file gives its default.
    info = DoorInfo{};
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("node ")) {
            unsigned node = 0;
            std::from_chars(line.data() + 5, line.data() + line.size(), node);
            // "node 70000" becomes 65535 instead of wrapping round in 16 bits; a value that is no
            // number leaves 0.
            info.node = static_cast<uint16_t>(std::min(node, 65535u));
        } else if (line.starts_with("caller ")) {
            info.caller = line.substr(7);
        } else if (line.starts_with("state ")) {
            info.state = line.substr(6);
        } else if (line.starts_with("reason ")) {
            info.reason = line.substr(7);
        } else if (line.starts_with("message ")) {
            info.message += (info.message.empty() ? "" : "\n") + line.substr(8);
        } else if (line == "attached") {
            info.attached = true;
        } else if (line.starts_with("line ")) {
            info.line = line.substr(5);
        } else if (line.starts_with("answer ")) {
            info.answerCode = line.substr(7);
        } else if (line.starts_with("busy ")) {
            info.busyCode = line.substr(5);
        } else if (line.starts_with("since ")) {
            std::from_chars(line.data() + 6, line.data() + line.size(), info.since);
        }
    }
    return true;
}

bool runningDoorAt(const std::string& socketPath, RunningDoor& door)
{
    const size_t slash = socketPath.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string directory = socketPath.substr(0, slash);
    std::string error;
    // The directory is checked before the socket, as doorOfSocket relies on it. The reason for a
    // refusal is dropped here, unlike in runningDoors.
    return privateDirectory(directory, error) && doorOfSocket(directory, std::string_view(socketPath).substr(slash + 1), door);
}

std::vector<RunningDoor> runningDoors(const std::vector<std::string>& directories, std::vector<std::string>& refused)
{
    std::vector<RunningDoor> doors;
    for (const std::string& directory : directories) {
        std::string error;
        // An empty error marks a directory that does not exist, which is usual for most candidates
        // and not worth a report.
        if (privateDirectory(directory, error)) addRunningDoors(directory, doors);
        else if (!error.empty()) refused.push_back(error);
    }
    std::sort(doors.begin(), doors.end(), [](const RunningDoor& a, const RunningDoor& b) { return a.pid < b.pid; });
    return doors;
}

// connectToDoor asks the same question the other way round, with the listening process as peer and
// the client's user as owner.
bool peerAllowed(uid_t peer, uid_t owner) { return peer == owner || peer == 0; }

}  // namespace host
