/*
 * Turns the text of a listening address into a literal IP address and a port, and decides whether
 * the console may serve there. No name is looked up: "localhost" is replaced by its IPv4 address,
 * and other names fail. listenRefusal lets TLS listen on any address and asks loopbackAddress
 * about plain HTTP.
 */
#include "sysop/web/web_listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace host {

bool parseListen(std::string_view text, ListenAddress& listen, std::string& error)
{
    error = "--listen wants ADDRESS:PORT (127.0.0.1:8023, [::1]:8023), not " + std::string(text);
    // The last colon parts the port, as an IPv6 address has colons of its own: "[::1]:8023" gives
    // "[::1]" and "8023".
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view address = text.substr(0, colon);
    std::string_view port = text.substr(colon + 1);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    if (address == "localhost") address = "127.0.0.1";
    unsigned number = 0;
    auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first character that is no digit, so "80x" fails on end. Port 0
    // passes; Listener's port() then tells which one the system chose.
    if (port.empty() || fault != std::errc() || end != port.data() + port.size() || number > 65535) return false;
    in6_addr v6{};
    in_addr v4{};
    const std::string literal(address);
    if (inet_pton(AF_INET, literal.c_str(), &v4) != 1 && inet_pton(AF_INET6, literal.c_str(), &v6) != 1) return false;
    listen = ListenAddress{literal, static_cast<uint16_t>(number)};
    error.clear();
    return true;
}

bool loopbackAddress(const std::string& address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // ::ffff:127.x.x.x
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string listenRefusal(const ListenAddress& listen, bool tls)
{
    if (tls || loopbackAddress(listen.address)) return {};
    return "refusing to listen on " + listen.address +
           " with plain HTTP: the token and the caller's words would cross the network in clear. Give --cert FILE "
           "--key FILE for TLS, or listen on 127.0.0.1 behind a reverse proxy that speaks TLS (see the README)";
}

}  // namespace host
