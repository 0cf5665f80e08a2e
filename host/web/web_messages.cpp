#include "host/web/web_messages.h"

#include <nlohmann/json.hpp>

namespace host {
namespace {

using nlohmann::json;

std::string text(const json& message)
{
    // A door's texts are UTF-8 already; anything else becomes U+FFFD rather than an exception.
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool positiveInteger(const json& message, const char* field, int64_t max, int64_t& value)
{
    auto it = message.find(field);
    if (it == message.end() || !it->is_number_integer()) return false;
    value = it->get<int64_t>();
    return value >= 0 && value <= max;
}

}  // namespace

std::string doorsMessage(const std::vector<RunningDoor>& doors)
{
    json list = json::array();
    for (const RunningDoor& door : doors) {
        list.push_back({{"pid", door.pid},
                        {"node", door.info.node},
                        {"caller", door.info.caller},
                        {"state", door.info.state},
                        {"reason", door.info.state == "paging" ? door.info.reason : std::string()},
                        {"since", door.info.since}});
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
                        {"answered", page.answered}});
    }
    return text({{"type", "pages"}, {"pages", list}});
}

std::string doorMessage(std::string_view type, pid_t pid) { return text({{"type", type}, {"pid", pid}}); }

std::string errorMessage(std::string_view message) { return text({{"type", "error"}, {"message", message}}); }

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
    request = PageRequest{};
    if (kind == "view" || kind == "answer") {
        request.kind = kind == "view" ? RequestKind::View : RequestKind::Answer;
        if (!positiveInteger(parsed, "pid", 0x7FFFFFFF, number) || number == 0) {
            error = kind + " wants a pid";
            return false;
        }
        request.pid = static_cast<pid_t>(number);
    } else if (kind == "key") {
        request.kind = RequestKind::Key;
        if (!positiveInteger(parsed, "code", 0xFFFF, number)) {
            error = "key wants a code from 0 to 65535";
            return false;
        }
        request.code = static_cast<uint16_t>(number);
    } else if (kind == "leave") {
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
