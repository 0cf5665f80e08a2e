// A wrong rule is a start-up error: a sysop who set hours or a cooldown relies on them.
#include "host/page_settings.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace host {
namespace {

bool twoDigits(std::string_view text, unsigned& value)
{
    if (text.size() != 2 || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return false;
    }
    value = static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
    return true;
}

// HH:MM as minutes of the day; 24:00 (the day's end) only where mayBeEnd.
bool clockTime(std::string_view text, bool mayBeEnd, uint16_t& minute)
{
    unsigned hours = 0;
    unsigned minutes = 0;
    if (text.size() != 5 || text[2] != ':' || !twoDigits(text.substr(0, 2), hours) ||
        !twoDigits(text.substr(3), minutes) || minutes > 59) {
        return false;
    }
    if (hours > 23 && !(mayBeEnd && hours == 24 && minutes == 0)) return false;
    minute = static_cast<uint16_t>(hours * 60 + minutes);
    return true;
}

// The value made fit for one line of the error.
std::string oneLine(std::string_view value)
{
    std::string out;
    for (char ch : value.substr(0, 80)) out.push_back(ch >= 0x20 && ch <= 0x7E ? ch : '?');
    return out;
}

}  // namespace

bool parsePageHours(std::string_view text, std::vector<pc::PageSpan>& spans, std::string& reason)
{
    spans.clear();
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view span = text.substr(start, comma - start);
        const size_t dash = span.find('-');
        pc::PageSpan parsed;
        if (dash == std::string_view::npos || !clockTime(span.substr(0, dash), false, parsed.fromMinute) ||
            !clockTime(span.substr(dash + 1), true, parsed.toMinute)) {
            reason = "\"" + oneLine(span) + "\" is not a span of local time HH:MM-HH:MM (00:00 to 24:00)";
            return false;
        }
        if (parsed.fromMinute == parsed.toMinute) {
            reason = "\"" + oneLine(span) + "\" starts where it ends (00:00-24:00 is the whole day)";
            return false;
        }
        if (spans.size() == PAGE_SPANS_MAX) {
            reason = "more than " + std::to_string(PAGE_SPANS_MAX) + " spans";
            return false;
        }
        spans.push_back(parsed);
        start = comma + 1;
    }
    return true;
}

bool readPageRules(const Environment& environment, pc::PageRules& rules, std::string& error)
{
    rules = pc::PageRules{};
    auto wrong = [&error](std::string_view name, std::string_view value, std::string_view reason) {
        error = std::string(name) + "=" + oneLine(value) + ": " + std::string(reason);
        return false;
    };
    if (const char* value = environment("QUENDRIX_UNANSWERED"); value != nullptr && value[0] != '\0') {
        const std::string_view mode = value;
        if (mode == "message") rules.unanswered = pc::Unanswered::Message;
        else if (mode == "tell") rules.unanswered = pc::Unanswered::Tell;
        else return wrong("QUENDRIX_UNANSWERED", mode, "expected message or tell");
    }
    if (const char* value = environment("QUENDRIX_PAGE_COOLDOWN"); value != nullptr && value[0] != '\0') {
        const std::string_view text = value;
        unsigned minutes = 0;
        auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), minutes);
        if (fault != std::errc() || end != text.data() + text.size() || minutes < 1 || minutes > COOLDOWN_MAX_MINUTES ||
            text[0] == '+') {
            return wrong("QUENDRIX_PAGE_COOLDOWN", text,
                         "expected minutes, 1 to " + std::to_string(COOLDOWN_MAX_MINUTES));
        }
        rules.cooldownMinutes = static_cast<uint16_t>(minutes);
    }
    if (const char* value = environment("QUENDRIX_PAGE_HOURS"); value != nullptr && value[0] != '\0') {
        std::string reason;
        if (!parsePageHours(value, rules.hours, reason)) return wrong("QUENDRIX_PAGE_HOURS", value, reason);
    }
    return true;
}

}  // namespace host
