// Follows files in a few directories through inotify: the caller sleeps on fd() and hears of
// a file made, renamed into place or removed, and of a directory made or removed (a missing
// one is waited for in its parent). No timer: nothing happens, nothing wakes.
#pragma once

#include <string>
#include <vector>

namespace host {

class DirectoryFollower {
public:
    explicit DirectoryFollower(std::vector<std::string> directories);
    ~DirectoryFollower();
    DirectoryFollower(const DirectoryFollower&) = delete;
    DirectoryFollower& operator=(const DirectoryFollower&) = delete;

    // Readable when something happened; -1 when inotify could not be had.
    int fd() const { return fd_; }
    // The paths of the files that came, changed or went since the last call, and of a
    // directory that came or went; reads all that is waiting, never blocks.
    std::vector<std::string> takeChanges();

private:
    struct Watch {
        std::string directory;
        int self = -1;    // on the directory
        int parent = -1;  // on its parent, while it is missing
    };
    void arm(Watch& watch);

    int fd_ = -1;
    std::vector<Watch> watches_;
};

}  // namespace host
