/*
 * Builds the list of pages by comparing the doors' present states with what is already recorded.
 * observe() opens a page when a door starts paging, settles its outcome from a later state, and
 * settles it as missed when the door is gone. New pages go to the front, so the first match for a
 * pid is that door's latest page. restore() replaces the whole list, so it belongs before the
 * first observe().
 */
#include "sysop/web/page_book.h"

#include <algorithm>

namespace host {
namespace {

constexpr std::string_view PAGING = "paging";

// The outcome that a door's new state gives its ringing page; empty while it still rings.
std::string_view outcomeOf(const std::string& state)
{
    if (state == "in chat") return ANSWERED;
    // The caller is told, or leaves a message, only after nobody came.
    if (state == "page missed" || state == "unanswered" || state == "message left") return MISSED;
    // Empty tells observe() to leave the page as it is.
    if (state == PAGING) return {};
    return CALLED_OFF;  // the caller's key (or a later state: the page is over)
}

bool runs(const std::vector<RunningDoor>& doors, pid_t pid)
{
    return std::any_of(doors.begin(), doors.end(), [&](const RunningDoor& d) { return d.pid == pid; });
}

}  // namespace

PageRecord* PageBook::lastPage(pid_t pid)
{
    auto page = std::find_if(pages_.begin(), pages_.end(), [&](const PageRecord& p) { return p.pid == pid; });
    return page != pages_.end() ? &*page : nullptr;
}

std::string PageBook::lastOutcome(pid_t pid) const
{
    auto page = std::find_if(pages_.begin(), pages_.end(), [&](const PageRecord& p) { return p.pid == pid; });
    if (page == pages_.end()) return "none";
    // A page still ringing when its door ends went unanswered.
    return page->outcome == RINGING ? std::string(MISSED) : page->outcome;
}

bool PageBook::answered(pid_t pid, const std::string& name)
{
    PageRecord* page = lastPage(pid);
    // The first sysop to answer keeps the page. The outcome stays ringing here until observe()
    // sees the door's state change.
    if (page == nullptr || page->outcome != RINGING || !page->answeredBy.empty()) return false;
    page->answeredBy = name;
    return true;
}

bool PageBook::messageRead(pid_t pid, int64_t when)
{
    // A door can have several pages, so the time is needed as well as the pid to find the right
    // one.
    auto page = std::find_if(pages_.begin(), pages_.end(), [&](const PageRecord& p) { return p.pid == pid && p.when == when; });
    if (page == pages_.end() || page->message.empty() || page->messageRead) return false;
    page->messageRead = true;
    return true;
}

bool PageBook::observe(const std::vector<RunningDoor>& doors)
{
    bool changed = false;
    for (const RunningDoor& door : doors) {
        PageRecord* page = lastPage(door.pid);
        const bool ringing = page != nullptr && page->outcome == RINGING;
        // A door still paging with a ringing page is the same page seen again; a new record is
        // made only when its last one is settled or there is none.
        if (door.info.state == PAGING && !ringing) {
            pages_.push_front(PageRecord{door.info.since, door.info.node, door.info.caller, door.info.reason,
                                         std::string(RINGING), door.pid, std::string(), std::string(), false});
            if (pages_.size() > MAX_PAGES) pages_.pop_back();
            changed = true;
        } else if (ringing && !outcomeOf(door.info.state).empty()) {
            page->outcome = outcomeOf(door.info.state);
            changed = true;
        }
        // The message can arrive after the outcome was settled, so this is checked apart from it;
        // a message already stored is not replaced.
        if (page != nullptr && door.info.state == "message left" && page->message.empty() && !door.info.message.empty()) {
            page->message = door.info.message.substr(0, MESSAGE_MAX);
            changed = true;
        }
    }
    // The loop above sees only doors that still run, so ringing pages of vanished doors are
    // settled here.
    for (PageRecord& page : pages_) {
        if (page.outcome == RINGING && !runs(doors, page.pid)) {
            page.outcome = MISSED;
            changed = true;
        }
    }
    return changed;
}

void PageBook::restore(std::vector<PageRecord> pages, const std::vector<RunningDoor>& doors)
{
    // The list is taken as newest first, so cutting its tail drops the oldest pages.
    if (pages.size() > MAX_PAGES) pages.resize(MAX_PAGES);
    pages_.assign(pages.begin(), pages.end());
    for (PageRecord& page : pages_) {
        if (page.outcome == RINGING && !runs(doors, page.pid)) page.outcome = MISSED;
    }
}

}  // namespace host
