/*
 * Turns a door's change into paging into one line of text, from inotify events on the door
 * directories. The constructor records the state each door's .info gives at the start; next() then
 * reads the waiting events and compares each named .info with the state kept for its path. Both go
 * through look(), so a line comes on the step into paging, not on later rewrites during the same
 * page.
 */
#include "sysop/attach/other_pages.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "common/door_registry.h"

namespace host {
namespace {

constexpr std::string_view INFO_SUFFIX = ".info";
constexpr size_t NOTICE_MAX = 78;

std::string printable(std::string_view text)
{
    std::string out;
    for (char ch : text) out.push_back(ch >= 0x20 && ch <= 0x7E ? ch : '?');
    return out;
}

}  // namespace

OtherPages::OtherPages(const std::vector<std::string>& directories, std::string ownInfo) : ownInfo_(std::move(ownInfo))
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    for (const std::string& directory : directories) {
        // Watched before it is scanned, so a change during the scan still comes as an event.
        const int watch = inotify_add_watch(fd_, directory.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR);
        if (watch < 0) continue;  // a directory that is not there holds no door
        directories_[watch] = directory;
        // A door paging already is not news: only a page that starts from now on is.
        if (DIR* dir = opendir(directory.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::string_view(entry->d_name).ends_with(INFO_SUFFIX)) look(directory + "/" + entry->d_name, nullptr);
            }
            closedir(dir);
        }
    }
    if (directories_.empty()) {
        close(fd_);
        fd_ = -1;
    }
}

OtherPages::~OtherPages()
{
    if (fd_ >= 0) close(fd_);
}

void OtherPages::look(const std::string& infoPath, std::string* notice)
{
    if (infoPath == ownInfo_) return;
    DoorInfo info;
    if (!readDoorInfo(infoPath, info)) {
        // Forgotten, so the door counts as newly paging if its .info comes back in that state.
        states_.erase(infoPath);
        return;
    }
    // An unknown path starts with an empty state, so a door first heard of through an event while
    // it pages makes a line.
    std::string& state = states_[infoPath];
    if (notice != nullptr && info.state == "paging" && state != "paging") {
        *notice = printable("Node " + std::to_string(info.node) + " pages: " + info.caller + ": " + info.reason)
                      .substr(0, NOTICE_MAX);
    }
    state = info.state;
}

bool OtherPages::next(std::string& notice)
{
    if (fd_ < 0) return false;
    bool found = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Stepped before the continues below, past the name and its padding, which len counts.
            at += sizeof(inotify_event) + event->len;
            auto directory = directories_.find(event->wd);
            if (event->len == 0 || directory == directories_.end()) continue;
            const std::string name = event->name;
            if (!std::string_view(name).ends_with(INFO_SUFFIX)) continue;
            std::string line;
            look(directory->second + "/" + name, &line);
            if (!line.empty()) {
                notice = std::move(line);
                found = true;
            }
        }
    }
    return found;
}

}  // namespace host
