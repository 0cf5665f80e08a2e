// The link goes into alerts' headers and messages: nothing in it may end a line or a header.
#include "common/web_url.h"

#include <algorithm>
#include <cctype>

namespace host {

bool readWebUrl(std::string_view url, std::string& base, std::string& reason)
{
    reason.clear();
    // What RFC 3986 has no place for, quotes and backslashes above all.
    constexpr std::string_view NO_URL_HAS = "\"<>\\^`{|}";
    if (std::any_of(url.begin(), url.end(), [&](char ch) {
            return ch <= ' ' || ch > '~' || NO_URL_HAS.find(ch) != std::string_view::npos;
        })) {
        reason = std::string("blanks, control characters, non-ASCII bytes and ") + std::string(NO_URL_HAS) +
                 " have no place in it (an IDN host goes in punycode, the rest %-encoded)";
        return false;
    }
    if (url.find_first_of("?#") != std::string_view::npos) {
        reason = "the console's address has no ?query or #fragment: the door's path goes after it";
        return false;
    }
    std::string lower(url);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const size_t scheme = lower.starts_with("http://") ? 7 : lower.starts_with("https://") ? 8 : 0;
    while (url.size() > scheme && url.ends_with('/')) url.remove_suffix(1);
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/') {
        reason = "expected an http:// or https:// address with a host, as https://bbs.example.org:8023/";
        return false;
    }
    base = url;
    return true;
}

std::string answerUrl(const std::string& base, pid_t door) { return base + "/door/" + std::to_string(door); }

std::string busyUrl(const std::string& doorPage, const std::string& code) { return doorPage + "/busy/" + code; }

}  // namespace host
