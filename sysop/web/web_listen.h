// Where the console listens, and the rule that keeps its token off the open network: plain
// HTTP only on a loopback address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::string_view DEFAULT_LISTEN = "127.0.0.1:8023";

struct ListenAddress {
    std::string address;  // an IPv4 or IPv6 address, without brackets
    uint16_t port = 0;
};

// ADDR:PORT, [IPV6]:PORT; "localhost" is 127.0.0.1. False with the reason when not.
bool parseListen(std::string_view text, ListenAddress& listen, std::string& error);
bool loopbackAddress(const std::string& address);
// Empty when the console may listen there; else why not and what to do.
std::string listenRefusal(const ListenAddress& listen, bool tls);

}  // namespace host
