/*
 * Writes the console's messages as JSON texts and reads the browser's back into plain structs. The
 * writers build a json value and pass it through one dump function, so they share its handling of
 * bad UTF-8. The two parsers, one for the sign-in and one for the requests after it, parse without
 * exceptions and check a field's presence, type and length before its value is used. On false the
 * struct may be partly filled and must not be acted on.
 */
#include "sysop/web/web_messages.h"

#include <nlohmann/json.hpp>

#include "common/attach_protocol.h"

namespace host {
namespace {

using nlohmann::json;

std::string text(const json& message)
{
    // A door's texts are UTF-8 already; anything else becomes U+FFFD rather than an exception.
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A missing field, or one that is not a boolean, counts as false: "shift":1 is an unshifted key,
// not an error.
bool flag(const json& message, const char* field)
{
    auto it = message.find(field);
    return it != message.end() && it->is_boolean() && it->get<bool>();
}

// A text field of at most MAX bytes; false when missing or longer.
bool shortText(const json& message, const char* field, size_t max, std::string& value)
{
    auto it = message.find(field);
    // The length is checked on a reference, before the text is copied. An empty text passes, and
    // value stays as it was on false.
    if (it == message.end() || !it->is_string() || it->get_ref<const std::string&>().size() > max) return false;
    value = it->get<std::string>();
    return true;
}

bool positiveInteger(const json& message, const char* field, int64_t max, int64_t& value)
{
    auto it = message.find(field);
    if (it == message.end() || !it->is_number_integer()) return false;
    // An unsigned number above INT64_MAX turns negative here, 18446744073709551615 into -1, and
    // falls to the lower bound. Zero passes, so callers that want a pid test for it themselves.
    value = it->get<int64_t>();
    return value >= 0 && value <= max;
}

}  // namespace

std::string doorsMessage(const std::vector<RunningDoor>& doors, const SysopsAtDoors& sysops)
{
    json list = json::array();
    for (const RunningDoor& door : doors) {
        // A door no sysop has touched has no entry; an empty DoorSysops then stands in, so the
        // fields below go out in the same shape for all doors.
        auto found = sysops.find(door.pid);
        const DoorSysops at = found != sysops.end() ? found->second : DoorSysops{};
        list.push_back({{"pid", door.pid},
                        // A door waiting for its caller has no node yet; its line tells it apart.
                        {"node", door.info.state == WAITING_FOR_CALLER ? json(nullptr) : json(door.info.node)},
                        {"line", door.info.line},
                        {"caller", door.info.caller},
                        {"state", door.info.state},
                        {"reason", door.info.state == "paging" ? door.info.reason : std::string()},
                        {"since", door.info.since},
                        {"viewers", at.viewers},
                        {"answeredBy", at.answeredBy},
                        {"takenOverFrom", at.takenOverFrom},
                        // Whose reply it was, for the other sysops; the caller gets only its text.
                        {"reply", at.reply.empty() ? json(nullptr) : json({{"by", at.replyBy}, {"text", at.reply}})}});
    }
    return text({{"type", "doors"}, {"doors", list}});
}

std::string pagesMessage(const PageBook& book)
{
    json list = json::array();
    for (const PageRecord& page : book.pages()) {
        list.push_back({{"when", page.when},
                        {"node", page.node},
                        {"caller", page.caller},
                        {"reason", page.reason},
                        {"pid", page.pid},
                        {"outcome", page.outcome},
                        {"answeredBy", page.answeredBy},
                        {"message", page.message},
                        {"messageRead", page.messageRead}});
    }
    return text({{"type", "pages"}, {"pages", list}});
}

std::string doorMessage(std::string_view type, pid_t pid) { return text({{"type", type}, {"pid", pid}}); }

std::string endedMessage(pid_t pid, int64_t when, std::string_view page)
{
    return text({{"type", "ended"}, {"pid", pid}, {"when", when}, {"page", page}});
}

std::string errorMessage(std::string_view message) { return text({{"type", "error"}, {"message", message}}); }

std::string signedInMessage(std::string_view session, std::string_view name)
{
    return text({{"type", "signedin"}, {"session", session}, {"name", name}, {"replies", std::vector<std::string>(std::begin(READY_REPLIES), std::end(READY_REPLIES))}});
}

std::string signInMessage(std::string_view why) { return text({{"type", "signin"}, {"why", why}}); }

bool parseSignIn(std::string_view message, SignInRequest& request)
{
    if (message.size() > REQUEST_MAX) return false;
    // The false turns exceptions off: malformed JSON gives a discarded value, which is tested
    // next. Valid JSON that is no object, such as [1], is refused too.
    const json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return false;
    std::string type;
    if (!shortText(parsed, "type", 16, type) || (type != "hello" && type != "pair")) return false;
    // "pair" carries its secret in "code", "hello" in "session". The pairing flag tells the caller
    // which of the two it got.
    request.pairing = type == "pair";
    return shortText(parsed, request.pairing ? "code" : "session", 256, request.secret);
}

bool parseRequest(std::string_view message, PageRequest& request, std::string& error)
{
    if (message.size() > REQUEST_MAX) {
        error = "message longer than " + std::to_string(REQUEST_MAX) + " bytes";
        return false;
    }
    const json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        error = "not a JSON object";
        return false;
    }
    auto type = parsed.find("type");
    if (type == parsed.end() || !type->is_string()) {
        error = "no type";
        return false;
    }
    const std::string kind = type->get<std::string>();
    int64_t number = 0;
    // Clears what an earlier request left in the caller's struct, so a field not sent now reads as
    // its default, such as shift false.
    request = PageRequest{};
    // These four share the pid check. The transparent std::less<> lets find take other string
    // types without making a std::string.
    static const std::map<std::string, RequestKind, std::less<>> OF_ONE_DOOR{{"view", RequestKind::View},
                                                                            {"answer", RequestKind::Answer},
                                                                            {"reply", RequestKind::Reply},
                                                                            {"takeover", RequestKind::TakeOver}};
    if (auto ofOneDoor = OF_ONE_DOOR.find(kind); ofOneDoor != OF_ONE_DOOR.end()) {
        request.kind = ofOneDoor->second;
        // 0x7FFFFFFF is 2147483647, the largest signed 32-bit number, so the cast to pid_t below
        // loses nothing.
        if (!positiveInteger(parsed, "pid", 0x7FFFFFFF, number) || number == 0) {
            error = kind + " wants a pid";
            return false;
        }
        request.pid = static_cast<pid_t>(number);
        // The code is optional: without one answerCode stays empty and the answer still parses.
        // One that is present must be a text of at most 256 bytes.
        if (kind == "answer" && parsed.contains("code") && !shortText(parsed, "code", 256, request.answerCode)) {
            error = "an answer's code is a short text";
            return false;
        }
        std::string typed;
        // The length limit applies to the text as typed; replyLine then makes the line from it.
        // When nothing is left after that, the reply is refused like a missing one.
        if (kind == "reply" && (!shortText(parsed, "text", REPLY_BYTES_MAX, typed) || (request.reply = replyLine(typed)).empty())) {
            error = "a reply wants a text of one line";
            return false;
        }
    } else if (kind == "key") {
        request.kind = RequestKind::Key;
        if (!shortText(parsed, "key", 32, request.key) || request.key.empty()) {
            error = "key wants the key's name";
            return false;
        }
        request.shift = flag(parsed, "shift");
        request.ctrl = flag(parsed, "ctrl");
        request.alt = flag(parsed, "alt");
    } else if (kind == "read") {
        request.kind = RequestKind::Read;
        // A page is named by pid and when together. The || stops at the first failure, and the
        // second call writes straight into request.when, leaving the pid in number for the cast
        // below.
        if (!positiveInteger(parsed, "pid", 0x7FFFFFFF, number) || number == 0 ||
            !positiveInteger(parsed, "when", INT64_MAX, request.when)) {
            error = "read wants the page's pid and when";
            return false;
        }
        request.pid = static_cast<pid_t>(number);
    } else if (kind == "leave") {
        // Leave and scrolllock take no fields; others sent along with them are ignored.
        request.kind = RequestKind::Leave;
    } else if (kind == "scrolllock") {
        request.kind = RequestKind::ScrollLock;
    } else {
        error = "unknown type";
        return false;
    }
    return true;
}

}  // namespace host
