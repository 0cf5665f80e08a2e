#include "host/web/page_book.h"

#include <algorithm>

namespace host {
namespace {

constexpr std::string_view PAGING = "paging";
constexpr std::string_view IN_CHAT = "in chat";

}  // namespace

bool PageBook::observe(const std::vector<RunningDoor>& doors)
{
    bool changed = false;
    std::map<pid_t, std::string> states;
    for (const RunningDoor& door : doors) {
        states[door.pid] = door.info.state;
        auto before = states_.find(door.pid);
        const bool wasPaging = before != states_.end() && before->second == PAGING;
        if (door.info.state == PAGING && !wasPaging) {
            pages_.push_front(PageRecord{door.info.since, door.info.node, door.info.caller, door.info.reason, false,
                                         door.pid});
            if (pages_.size() > MAX_PAGES) pages_.pop_back();
            changed = true;
        } else if (wasPaging && door.info.state == IN_CHAT) {
            auto page = std::find_if(pages_.begin(), pages_.end(), [&](const PageRecord& p) { return p.pid == door.pid; });
            if (page != pages_.end()) {
                page->answered = true;
                changed = true;
            }
        }
    }
    states_ = std::move(states);
    return changed;
}

}  // namespace host
