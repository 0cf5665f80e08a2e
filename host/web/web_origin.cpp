#include "host/web/web_origin.h"

#include <string>

namespace host {
namespace {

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
        if (ch <= ' ' || ch == '/' || ch == '@' || ch == '\\' || ch == 0x7F) return false;
    }
    return true;
}

}  // namespace

bool originAllowed(std::string_view origin, std::string_view host, bool tls)
{
    if (!hostText(host)) return false;
    const std::string own = std::string("://") + std::string(host);
    if (sameText(origin, "https" + own)) return true;
    return !tls && sameText(origin, "http" + own);
}

}  // namespace host
