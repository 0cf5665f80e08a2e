// The console's WebSocket messages in JSON: what the server tells the page, and the page's
// requests read with every field checked. Every text goes out as a JSON string, for the page
// to show as text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/door_registry.h"
#include "sysop/web/page_book.h"

namespace host {

// What Answer types: an extended key (no character) that no wait takes for a hot key, so the
// sysop's pane, which the caller sees too, starts empty. The page's wait takes any key.
inline constexpr uint16_t ANSWER_KEY = 0x8500;  // F11

// Longer than this, a request of the page's is refused with an error.
inline constexpr size_t REQUEST_MAX = 4096;

// What the sysops do at a door, by the names their browsers were paired with: who views it,
// whose chat it is (who answered its page first, or took the chat over since), the last reply
// to it and whose it was, and whom the chat was last taken over from.
struct DoorSysops {
    std::vector<std::string> viewers;
    std::string answeredBy;
    std::string replyBy;
    std::string reply;
    std::string takenOverFrom;
};
using SysopsAtDoors = std::map<pid_t, DoorSysops>;
std::string doorsMessage(const std::vector<RunningDoor>& doors, const SysopsAtDoors& sysops = {});
std::string pagesMessage(const PageBook& book);
// {"type":"viewing"|"taken"|"back","pid":N}
std::string doorMessage(std::string_view type, pid_t pid);
// The door has ended, at WHEN, its page PAGE (answered, missed, called off, none).
std::string endedMessage(pid_t pid, int64_t when, std::string_view page);
std::string errorMessage(std::string_view text);
// With the ready replies that the page offers.
std::string signedInMessage(std::string_view session, std::string_view name);
// Not signed in: why, for the page to show how to pair.
std::string signInMessage(std::string_view why);

// The page's first message: its session, or a pairing code.
struct SignInRequest {
    bool pairing = false;
    std::string secret;
};
bool parseSignIn(std::string_view text, SignInRequest& request);

enum class RequestKind { View, Leave, Answer, Reply, TakeOver, Read, Key, ScrollLock };

struct PageRequest {
    RequestKind kind = RequestKind::Leave;
    pid_t pid = 0;
    std::string answerCode;  // an answer from the alert's link
    std::string reply;       // a reply's line, as replyLine makes it
    int64_t when = 0;        // Read: the page whose message the sysop has read
    std::string key;         // a DOM key name
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// False with what is wrong, for an error message.
bool parseRequest(std::string_view text, PageRequest& request, std::string& error);

}  // namespace host
