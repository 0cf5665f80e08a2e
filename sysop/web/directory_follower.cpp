// A file replaced by rename (as the doors publish theirs) is one IN_MOVED_TO; the temporary
// file it was written to is reported too and left to the caller to ignore.
#include "sysop/web/directory_follower.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

constexpr uint32_t FILE_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t PARENT_EVENTS = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

// /run/doors gives /run; /doors has its slash at 0, where the cut would leave an empty string, so
// it gives / instead.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

DirectoryFollower::DirectoryFollower(std::vector<std::string> directories)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (std::string& directory : directories) watches_.push_back(Watch{std::move(directory)});
    for (Watch& watch : watches_) arm(watch);
}

DirectoryFollower::~DirectoryFollower()
{
    if (fd_ >= 0) close(fd_);
}

// Tries the directory itself first and turns to its parent only when that fails, so one method
// serves the start, a loss and a return.
void DirectoryFollower::arm(Watch& watch)
{
    if (fd_ < 0) return;
    // A symbolic link in the directory's place is not followed and counts as missing.
    watch.self = inotify_add_watch(fd_, watch.directory.c_str(), FILE_EVENTS | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch.self >= 0) {
        if (watch.parent >= 0) inotify_rm_watch(fd_, watch.parent);
        watch.parent = -1;
        return;
    }
    if (watch.parent < 0) watch.parent = inotify_add_watch(fd_, parentOf(watch.directory).c_str(), PARENT_EVENTS);
}

std::vector<std::string> DirectoryFollower::takeChanges()
{
    std::vector<std::string> changes;
    if (fd_ < 0) return changes;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            // len includes the NUL padding after the name, so the string ends at the first NUL
            // while the step below takes the full len.
            const std::string name = event.len > 0 ? std::string(buffer + at + sizeof event) : std::string();
            at += static_cast<ssize_t>(sizeof event + event.len);
            for (Watch& watch : watches_) {
                if (event.wd == watch.self) {
                    if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                        // An inotify watch stays with a directory that is renamed, so it is
                        // dropped here; a deleted directory's watch the kernel drops itself.
                        if ((event.mask & IN_MOVE_SELF) != 0) inotify_rm_watch(fd_, watch.self);
                        watch.self = -1;
                        // Takes the new directory at once if one already stands at the path, else
                        // waits in the parent.
                        arm(watch);
                        changes.push_back(watch.directory);
                    } else if (!name.empty()) {
                        changes.push_back(watch.directory + "/" + name);
                    }
                } else if (event.wd == watch.parent && name == nameOf(watch.directory)) {
                    arm(watch);
                    // Files put in before the watch was set have no event of their own; the
                    // directory's path tells the caller to look inside.
                    if (watch.self >= 0) changes.push_back(watch.directory);
                }
            }
        }
    }
    return changes;
}

}  // namespace host
