/*
 * Compares a WebSocket request's Origin with its Host and, when they do not fit, words the reason
 * for the log. originRefusal first asks originAllowed, so the two cannot disagree; its later tests
 * merely choose between explanations. Header text passes through logged before it enters a
 * message.
 */
#include "sysop/web/web_origin.h"

#include <string>

namespace host {
namespace {

// Folds ASCII letters alone, whatever the locale: "Box:8023" equals "box:8023".
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool hostText(std::string_view host)
{
    if (host.empty()) return false;
    for (char ch : host) {
        // The host is pasted into an origin below, so characters that would end or change its host
        // part are refused here.
        if (ch <= ' ' || ch == '/' || ch == '@' || ch == '\\' || ch == 0x7F) return false;
    }
    return true;
}

// A header's value as it may go into a log line.
std::string logged(std::string_view text)
{
    std::string out;
    // Line breaks and other control characters become '?', so a header cannot start a log line of
    // its own; at most 200 bytes are kept.
    for (char ch : text.substr(0, 200)) out.push_back(ch > 0x20 && ch < 0x7F ? ch : '?');
    return out;
}

// The host of an origin, without its scheme and port.
std::string_view hostName(std::string_view hostAndPort)
{
    // "[::1]:8023" gives "[::1]". Without a closing bracket npos + 1 wraps to 0 and the name is
    // empty.
    if (hostAndPort.starts_with('[')) return hostAndPort.substr(0, hostAndPort.find(']') + 1);
    return hostAndPort.substr(0, hostAndPort.find(':'));
}

}  // namespace

std::string originRefusal(std::string_view origin, std::string_view host, bool tls)
{
    if (originAllowed(origin, host, tls)) return {};
    if (origin.empty()) return "a WebSocket without an Origin: only the console's own page may open it";
    const size_t scheme = origin.find("://");
    const std::string_view originHost = scheme == std::string_view::npos ? origin : origin.substr(scheme + 3);
    if (hostText(host) && sameText(hostName(originHost), hostName(host)) && originHost != host) {
        return "a WebSocket from " + logged(origin) + " with the Host header " + logged(host) +
               ": a proxy in front of the console must pass the Host with its port (nginx: proxy_set_header "
               "Host $http_host)";
    }
    if (tls && sameText(originHost, host)) return "a WebSocket from " + logged(origin) + ": over TLS only https://";
    return "a WebSocket from another origin, " + logged(origin) + " (this console is " + logged(host) + ")";
}

bool originAllowed(std::string_view origin, std::string_view host, bool tls)
{
    if (!hostText(host)) return false;
    const std::string own = std::string("://") + std::string(host);
    if (sameText(origin, "https" + own)) return true;
    return !tls && sameText(origin, "http" + own);
}

}  // namespace host
