/*
 * Turns the console's state into JSON and back, through the private file helpers. Loading fails
 * only when an existing file cannot be read or its text is not a JSON object. Within the object it
 * is lenient: a missing or mistyped field becomes empty, zero or false, and unusable entries are
 * skipped. The field names are spelled out in both loadWebState() and saveWebState() and must
 * match, since a mismatch would silently load as a default.
 */
#include "sysop/web/web_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "sysop/web/private_file.h"

namespace host {
namespace {

using nlohmann::json;

// Far more than 32 sessions and 50 pages take.
constexpr size_t STATE_FILE_MAX = 1024 * 1024;

std::string textField(const json& object, const char* name)
{
    // The type is tested first because get() throws on a value that is not a string.
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t numberField(const json& object, const char* name)
{
    auto it = object.find(name);
    // A fraction such as 1.5 is not an integer and gives 0.
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

bool flagField(const json& object, const char* name)
{
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string webStatePath(const std::string& stateDirectory) { return stateDirectory + "/web-console.json"; }

bool loadWebState(const std::string& path, WebState& state, std::string& error)
{
    // Clears whatever the caller passed in, so a failed load leaves an empty state.
    state = WebState{};
    std::string text;
    bool missing = false;
    if (!readPrivateFile(path, STATE_FILE_MAX, text, missing, error)) {
        if (missing) error.clear();  // a first start
        else if (error.ends_with("other users")) error += "; remove it (every browser then pairs again)";
        // A missing file counts as success with an empty state; other read failures return false
        // with the error set.
        return missing;
    }
    // The false turns exceptions off: bad text comes back as a discarded value, tested next.
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        error = path + " is not the console's state (not a JSON object); remove it";
        return false;
    }
    state.tokenHash = textField(parsed, "token");
    if (auto sessions = parsed.find("sessions"); sessions != parsed.end() && sessions->is_array()) {
        for (const json& entry : *sessions) {
            if (!entry.is_object()) continue;
            SessionRecord record{textField(entry, "hash"), textField(entry, "name"), numberField(entry, "paired"),
                                 numberField(entry, "seen")};
            // A hex SHA-256 has 64 digits, so an entry without a hash is dropped here. The number
            // of sessions is not limited at this point; WebSessions::restore() does that.
            if (record.hash.size() == 64) state.sessions.push_back(std::move(record));
        }
    }
    if (auto pages = parsed.find("pages"); pages != parsed.end() && pages->is_array()) {
        for (const json& entry : *pages) {
            // Once MAX_PAGES are loaded the rest are passed over, so the first in the file are the
            // ones kept.
            if (!entry.is_object() || state.pages.size() == PageBook::MAX_PAGES) continue;
            // The node is clamped before it is narrowed: 70000 becomes 65535, where the cast alone
            // would wrap it to 4464, and -1 becomes 0. The message is cut by bytes, which can
            // split a UTF-8 character.
            state.pages.push_back(PageRecord{numberField(entry, "when"),
                                             static_cast<uint16_t>(std::clamp<int64_t>(numberField(entry, "node"), 0, 65535)),
                                             textField(entry, "caller"), textField(entry, "reason"),
                                             textField(entry, "outcome"), static_cast<pid_t>(numberField(entry, "pid")),
                                             textField(entry, "answeredBy"),
                                             textField(entry, "message").substr(0, PageBook::MESSAGE_MAX),
                                             flagField(entry, "messageRead")});
        }
    }
    return true;
}

bool saveWebState(const std::string& path, const WebState& state, std::string& error)
{
    // Made an array at once, so that no sessions are written as [] and not as null.
    json sessions = json::array();
    for (const SessionRecord& s : state.sessions) {
        sessions.push_back({{"hash", s.hash}, {"name", s.name}, {"paired", s.paired}, {"seen", s.seen}});
    }
    json pages = json::array();
    for (const PageRecord& p : state.pages) {
        pages.push_back({{"when", p.when}, {"node", p.node}, {"caller", p.caller}, {"reason", p.reason},
                         {"outcome", p.outcome}, {"pid", p.pid}, {"answeredBy", p.answeredBy},
                         {"message", p.message}, {"messageRead", p.messageRead}});
    }
    // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw; names
    // are checked only for length and control characters, so such bytes can get this far.
    const std::string text = json({{"token", state.tokenHash}, {"sessions", sessions}, {"pages", pages}})
                                 .dump(1, ' ', false, json::error_handler_t::replace) +
                             "\n";
    return writePrivateFile(path, text, error);
}

}  // namespace host
