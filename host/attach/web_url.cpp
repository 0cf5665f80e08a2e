// The link goes into alerts' headers and messages: nothing in it may end a line or a header.
#include "host/attach/web_url.h"

#include <algorithm>
#include <cctype>

namespace host {

bool readWebUrl(std::string_view url, std::string& base, std::string& reason)
{
    reason.clear();
    if (std::any_of(url.begin(), url.end(), [](char ch) { return ch <= ' ' || ch > '~'; })) {
        reason = "blanks, control characters and non-ASCII bytes have no place in it (an IDN host in punycode)";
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

}  // namespace host
