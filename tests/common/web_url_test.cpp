// The web console's address: what makes a link for the page alert, and what is refused with a
// warning that leaves the door running.
#include "common/web_url.h"

#include <gtest/gtest.h>

#include <map>

#include "host/machine.h"

namespace {

TEST(WebUrl, AddressesThatMakeALink)
{
    struct Case {
        std::string url;
        std::string base;
    };
    const Case cases[] = {
        {"https://bbs.example.org:8023/", "https://bbs.example.org:8023"},
        {"http://127.0.0.1:8023", "http://127.0.0.1:8023"},
        {"HTTPS://bbs.example.org/quendrix//", "HTTPS://bbs.example.org/quendrix"},
        {"http://[::1]:8023/", "http://[::1]:8023"},
    };
    for (const Case& c : cases) {
        std::string base;
        std::string reason;
        EXPECT_TRUE(host::readWebUrl(c.url, base, reason)) << c.url << ": " << reason;
        EXPECT_EQ(base, c.base);
    }
    EXPECT_EQ(host::answerUrl("https://bbs.example.org:8023", 4242), "https://bbs.example.org:8023/door/4242");
}

TEST(WebUrl, AddressesThatAreRefused)
{
    const std::string cases[] = {
        "bbs.example.org:8023",  "ftp://bbs.example.org/", "http://",       "https:///door",
        "javascript:alert(1)",   "http://bbs .example.org", "http://a\tb",   "http://a/\r\nBcc: x",
        "http://b\xC3\xBC" "cher.example/", "http://a/\x7F", "https://a/?token=secret", "https://a/#x",
        "http://a/\"x",          "http://a\\b/",            "http://a/<b>",
    };
    for (const std::string& url : cases) {
        std::string base = "unchanged";
        std::string reason;
        EXPECT_FALSE(host::readWebUrl(url, base, reason)) << url;
        EXPECT_EQ(base, "unchanged");
        EXPECT_FALSE(reason.empty()) << url;
    }
}

TEST(WebUrl, AWrongAddressIsOneWarningAndTheDoorStillStarts)
{
    std::map<std::string, std::string> variables{{"QUENDRIX_CONSOLE", "none"}};
    auto environment = [&variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    host::MachineSettings settings;
    std::string error;
    ASSERT_TRUE(host::readMachineSettings(environment, settings, error)) << error;
    EXPECT_EQ(settings.webUrl, "");
    EXPECT_EQ(settings.warning, "");

    variables["QUENDRIX_WEB_URL"] = "https://bbs.example.org:8023/";
    ASSERT_TRUE(host::readMachineSettings(environment, settings, error)) << error;
    EXPECT_EQ(settings.webUrl, "https://bbs.example.org:8023");
    EXPECT_EQ(settings.warning, "");

    variables["QUENDRIX_WEB_URL"] = "bbs.example.org:8023";
    ASSERT_TRUE(host::readMachineSettings(environment, settings, error)) << error;
    EXPECT_EQ(settings.webUrl, "");
    EXPECT_EQ(settings.warning.rfind("QUENDRIX_WEB_URL=bbs.example.org:8023: expected an http:// or https://", 0), 0u)
        << settings.warning;
    EXPECT_NE(settings.warning.find("the page alert gets no QUENDRIX_ANSWER_URL"), std::string::npos);

    variables["QUENDRIX_WEB_URL"] = "http://a/\nb";
    ASSERT_TRUE(host::readMachineSettings(environment, settings, error)) << error;
    EXPECT_EQ(settings.warning.rfind("QUENDRIX_WEB_URL=http://a/?b: ", 0), 0u) << "one line: " << settings.warning;
}

}  // namespace
