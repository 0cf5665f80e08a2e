// The sysop's other doors as `quendrix attach` follows them: inotify on the directories of
// doors, where each door renames its .info into place as its state changes, and one line when
// one of them starts paging. Costs nothing while no door changes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace host {

class OtherPages {
public:
    // ownInfo: the .info of the door the client is attached to, which is no other door.
    OtherPages(const std::vector<std::string>& directories, std::string ownInfo);
    ~OtherPages();
    OtherPages(const OtherPages&) = delete;
    OtherPages& operator=(const OtherPages&) = delete;

    // Readable when a door changed; -1 when there is nothing to follow.
    int fd() const { return fd_; }
    // Reads what changed; true with a line of printable ASCII when a door started paging.
    bool next(std::string& notice);

private:
    // The door's state now; a door that started paging makes its line.
    void look(const std::string& infoPath, std::string* notice);

    int fd_ = -1;
    std::map<int, std::string> directories_;  // by watch
    std::string ownInfo_;
    std::map<std::string, std::string> states_;  // by .info path
};

}  // namespace host
