// The pages the console has seen, from the doors' states as they change, and how each ended:
// a door that pages and then goes into chat was answered; one whose caller pressed a key was
// called off; one whose light ran out, or whose door went while it rang (a hang-up, a kill),
// was missed: nobody answered it.
// Newest first, at most 50, kept across the console's restarts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/door_registry.h"

namespace host {

inline constexpr std::string_view RINGING = "ringing";
inline constexpr std::string_view ANSWERED = "answered";
inline constexpr std::string_view MISSED = "missed";
inline constexpr std::string_view CALLED_OFF = "called off";

struct PageRecord {
    int64_t when = 0;  // Unix seconds
    uint16_t node = 0;
    std::string caller;
    std::string reason;
    std::string outcome = std::string(RINGING);
    pid_t pid = 0;
    std::string answeredBy;  // the sysop whose browser answered it first
    std::string message;     // the caller's, left when nobody came (lines joined by "\n")
    bool messageRead = false;
};

class PageBook {
public:
    static constexpr size_t MAX_PAGES = 50;
    // A door's message is 5 lines of 74 characters; more is not one of ours.
    static constexpr size_t MESSAGE_MAX = 1024;

    // Takes the doors as they stand now; true when the pages changed.
    bool observe(const std::vector<RunningDoor>& doors);
    const std::deque<PageRecord>& pages() const { return pages_; }
    // The pages kept from the console's last run: one still ringing then, whose door no
    // longer runs, went unanswered.
    void restore(std::vector<PageRecord> pages, const std::vector<RunningDoor>& doors);
    // The sysop NAME answered the door's ringing page; true when it had no answer yet.
    bool answered(pid_t pid, const std::string& name);
    // The sysop has read the message of the door's page of WHEN; true when it was unread.
    bool messageRead(pid_t pid, int64_t when);
    // How the last page of the door ended, "none" when it paged not.
    std::string lastOutcome(pid_t pid) const;

private:
    PageRecord* lastPage(pid_t pid);
    std::deque<PageRecord> pages_;
};

}  // namespace host
