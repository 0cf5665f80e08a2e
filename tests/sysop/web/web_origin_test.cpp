/*
 * Table tests for two decisions of a web console: whether a request's Origin is the page its own
 * Host serves, and whether an address may be listened on without TLS. originAllowed gives the
 * verdict on an origin, and originRefusal puts a refusal into one line, empty when there is
 * nothing to refuse. On the listening side parseListen turns text into a ListenAddress, which
 * listenRefusal then judges, again with an empty string for consent. The rows are independent of
 * each other.
 */
#include "sysop/web/web_origin.h"
#include "sysop/web/web_listen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct OriginCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits or underscores.
    const char* name;
    const char* origin;
    const char* host;
    // When true, a plain http origin is refused even if the host matches. When false, https still
    // passes, because a proxy in front may have ended the TLS.
    bool tls;
    bool allowed;
};

class WebOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(WebOrigin, OnlyTheConsolesOwnPage)
{
    EXPECT_EQ(host::originAllowed(GetParam().origin, GetParam().host, GetParam().tls), GetParam().allowed);
}

// What follows the scheme must equal the whole Host, letter case aside. SuffixOfHost merely starts
// with the Host, so a prefix comparison would wrongly let it in. Equality alone is not enough
// either: in NoHost both sides are empty and in HostWithPath both are a/b, yet both are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, WebOrigin,
    ::testing::Values(OriginCase{"Own", "http://127.0.0.1:8023", "127.0.0.1:8023", false, true},
                      OriginCase{"OwnByTls", "https://bbs.example.org", "bbs.example.org", true, true},
                      OriginCase{"PlainUnderTls", "http://bbs.example.org", "bbs.example.org", true, false},
                      OriginCase{"TlsProxyInFront", "https://bbs.example.org", "bbs.example.org", false, true},
                      OriginCase{"HostInOtherCase", "http://bbs.example.org", "BBS.Example.org", false, true},
                      OriginCase{"OtherSite", "http://evil.example", "127.0.0.1:8023", false, false},
                      OriginCase{"OtherPort", "http://127.0.0.1:8024", "127.0.0.1:8023", false, false},
                      OriginCase{"NoOrigin", "", "127.0.0.1:8023", false, false},
                      OriginCase{"NullOrigin", "null", "127.0.0.1:8023", false, false},
                      OriginCase{"NoHost", "http://", "", false, false},
                      OriginCase{"HostWithPath", "http://a/b", "a/b", false, false},
                      OriginCase{"SuffixOfHost", "http://127.0.0.1:8023.evil.example", "127.0.0.1:8023", false,
                                 false}),
    [](const auto& test) { return std::string(test.param.name); });

struct RefusalCase {
    const char* name;
    const char* origin;
    const char* host;
    bool tls;
    // A fragment to look for, so the wording around it may change freely.
    const char* says;
};

class WebOriginRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WebOriginRefusal, SaysWhatAndWhy)
{
    const std::string line = host::originRefusal(GetParam().origin, GetParam().host, GetParam().tls);
    EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
    // The refusal quotes text the client sent, and a line break copied from it would make one
    // refusal look like two entries.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// In the last row the carriage return, the line feed and the space each become one question mark,
// which makes three. ProxyDroppedThePort differs from its Host only by :8443, and there the
// refusal must name the proxy setting that helps.
INSTANTIATE_TEST_SUITE_P(
    Table, WebOriginRefusal,
    ::testing::Values(RefusalCase{"OtherSiteNamed", "http://evil.example", "127.0.0.1:8023", false,
                                  "another origin, http://evil.example"},
                      RefusalCase{"ProxyDroppedThePort", "https://bbs.example.org:8443", "bbs.example.org", false,
                                  "Host $http_host"},
                      RefusalCase{"NoOrigin", "", "127.0.0.1:8023", false, "without an Origin"},
                      RefusalCase{"PlainUnderTls", "http://bbs.example.org", "bbs.example.org", true, "only https"},
                      RefusalCase{"ControlsNeverReachTheLog", "http://evil\r\nquendrix: fake", "127.0.0.1:8023",
                                  false, "http://evil??quendrix:?fake"}),
    [](const auto& test) { return std::string(test.param.name); });

// A plain TEST can share this name, since the parameterized cases run under the suite
// Table/WebOriginRefusal.
TEST(WebOriginRefusal, NothingForTheOwnPage)
{
    EXPECT_EQ(host::originRefusal("http://127.0.0.1:8023", "127.0.0.1:8023", false), "");
}

struct ListenCase {
    const char* name;
    const char* text;
    bool parses;
    // The address as parsed, so without the brackets of IPv6 and with localhost already turned
    // into a number. Rows that do not parse never have this, the port or plainAllowed looked at.
    const char* address;
    uint16_t port;
    bool plainAllowed;
};

class WebListen : public ::testing::TestWithParam<ListenCase> {};

TEST_P(WebListen, PlainHttpOnlyOnLoopback)
{
    host::ListenAddress listen;
    std::string error;
    ASSERT_EQ(host::parseListen(GetParam().text, listen, error), GetParam().parses) << error;
    if (!GetParam().parses) {
        EXPECT_NE(error.find("ADDRESS:PORT"), std::string::npos);
        return;
    }
    EXPECT_EQ(listen.address, GetParam().address);
    EXPECT_EQ(listen.port, GetParam().port);
    // The flag says whether TLS is on; false asks about plain http.
    const std::string refusal = host::listenRefusal(listen, false);
    EXPECT_EQ(refusal.empty(), GetParam().plainAllowed) << refusal;
    if (!refusal.empty()) {
        EXPECT_NE(refusal.find("--cert FILE --key FILE"), std::string::npos) << "says what to do";
        EXPECT_NE(refusal.find("reverse proxy"), std::string::npos);
    }
    EXPECT_EQ(host::listenRefusal(listen, true), "") << "TLS may listen anywhere";
}

// Port 0 parses, while 65536 is one more than 16 bits can hold and fails. Localhost is the one
// name here that parses; HostName shows that others are rejected. AnyIpv4 and AnyIpv6 parse but
// are refused for plain http, as they take in more than loopback.
INSTANTIATE_TEST_SUITE_P(
    Table, WebListen,
    ::testing::Values(ListenCase{"Default", "127.0.0.1:8023", true, "127.0.0.1", 8023, true},
                      ListenCase{"OtherLoopback", "127.1.2.3:80", true, "127.1.2.3", 80, true},
                      ListenCase{"Localhost", "localhost:8023", true, "127.0.0.1", 8023, true},
                      ListenCase{"Ipv6Loopback", "[::1]:8023", true, "::1", 8023, true},
                      ListenCase{"MappedLoopback", "[::ffff:127.0.0.1]:8023", true, "::ffff:127.0.0.1", 8023, true},
                      ListenCase{"AnyIpv4", "0.0.0.0:8023", true, "0.0.0.0", 8023, false},
                      ListenCase{"AnyIpv6", "[::]:8023", true, "::", 8023, false},
                      ListenCase{"LanAddress", "192.168.1.5:8023", true, "192.168.1.5", 8023, false},
                      ListenCase{"PortZero", "127.0.0.1:0", true, "127.0.0.1", 0, true},
                      ListenCase{"NoPort", "127.0.0.1", false, "", 0, false},
                      ListenCase{"PortTooBig", "127.0.0.1:65536", false, "", 0, false},
                      ListenCase{"HostName", "bbs.example.org:8023", false, "", 0, false},
                      ListenCase{"Empty", "", false, "", 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
