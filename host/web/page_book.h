// The pages the console has seen, from the doors' states as they change: a door that pages
// and then goes into chat was answered; one that pages and then does anything else, or ends,
// was not. Newest first, at most 50.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/attach/door_registry.h"

namespace host {

struct PageRecord {
    int64_t when = 0;  // Unix seconds
    uint16_t node = 0;
    std::string caller;
    std::string reason;
    bool answered = false;
    pid_t pid = 0;
};

class PageBook {
public:
    static constexpr size_t MAX_PAGES = 50;

    // Takes the doors as they stand now; true when the pages changed.
    bool observe(const std::vector<RunningDoor>& doors);
    const std::deque<PageRecord>& pages() const { return pages_; }

private:
    std::deque<PageRecord> pages_;
    std::map<pid_t, std::string> states_;  // each door's state as last seen
};

}  // namespace host
