// The status texts are for a person reading the notification app's toast, and say nothing
// about which part of a refused request was wrong.
#include "sysop/web/busy_action.h"

#include <charconv>

#include "common/attach_protocol.h"

namespace host {

// /door/412/busy/x7 gives door 412 and code x7: with the prefix gone the slash is at 3, and /busy/
// must start there. door may be written even when the answer is false, so both outputs count only
// on true.
bool busyPath(std::string_view path, pid_t& door, std::string& code)
{
    constexpr std::string_view DOOR = "/door/";
    constexpr std::string_view BUSY = "/busy/";
    if (!path.starts_with(DOOR)) return false;
    path.remove_prefix(DOOR.size());
    const size_t slash = path.find('/');
    if (slash == 0 || slash == std::string_view::npos || path.substr(slash, BUSY.size()) != BUSY) return false;
    const std::string_view digits = path.substr(0, slash);
    // The number must fill its whole segment: 12x stops early, one too large for pid_t reports a
    // fault, and -5 parses but fails the check on door.
    auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), door);
    if (fault != std::errc() || end != digits.data() + digits.size() || door <= 0) return false;
    code = path.substr(slash + BUSY.size());
    return true;
}

HttpAnswer busyAnswer(BusyOutcome outcome)
{
    HttpAnswer answer;
    switch (outcome) {
    case BusyOutcome::Sent: answer.body = "Sent to the caller: " + std::string(READY_REPLIES[0]) + ".\n"; break;
    case BusyOutcome::Refused:
        answer.status = 403;
        answer.body = "Refused: this Busy is used already, its page has ended, or its code is wrong.\n";
        break;
    case BusyOutcome::Unreachable:
        answer.status = 503;
        answer.body = "Not sent: the door cannot be reached; try again.\n";
        break;
    }
    return answer;
}

HttpAnswer busyNotPosted()
{
    HttpAnswer answer;
    answer.status = 405;
    // HTTP requires a 405 to name the methods that are allowed.
    answer.headers.emplace_back("Allow", "POST");
    answer.body = "POST only: the notification's Busy button sends it.\n";
    return answer;
}

}  // namespace host
