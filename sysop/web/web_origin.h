// Whose page may open the console's WebSocket: only the console's own, as the browser reached
// it. Another site's page could otherwise drive the console with the sysop's cookie.
#pragma once

#include <string>
#include <string_view>

namespace host {

// ORIGIN is the request's Origin header, HOST its Host header. Under TLS only
// https://HOST; on plain HTTP http://HOST, and https://HOST behind a TLS proxy that keeps the
// Host (a browser sends that origin only from a page of this very host and port).
bool originAllowed(std::string_view origin, std::string_view host, bool tls);

// Empty when allowed; else what was refused and why, for the console's log: another site
// named, or a Host that lost the port a proxy in front of the console was reached on.
std::string originRefusal(std::string_view origin, std::string_view host, bool tls);

}  // namespace host
