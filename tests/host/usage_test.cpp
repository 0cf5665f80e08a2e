// The command line's Linux-style options, told apart from the door's own words.
#include "host/usage.h"

#include <gtest/gtest.h>

namespace {

struct RequestCase {
    const char* name;
    std::vector<std::string> words;
    host::CommandRequest request;
    std::string unknown;
};

class CommandRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CommandRequests, AreFoundAmongTheDoorsWords)
{
    std::string unknown;
    EXPECT_EQ(host::commandRequest(GetParam().words, unknown), GetParam().request);
    EXPECT_EQ(unknown, GetParam().unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Each, CommandRequests,
    ::testing::Values(RequestCase{"NoWords", {}, host::CommandRequest::Door, ""},
                      RequestCase{"DoorOptions", {"/N3", "/L", "3", "-x", "-"}, host::CommandRequest::Door, ""},
                      RequestCase{"ShortHelp", {"-h"}, host::CommandRequest::Help, ""},
                      RequestCase{"LongHelp", {"/N3", "--help"}, host::CommandRequest::Help, ""},
                      RequestCase{"Version", {"--version"}, host::CommandRequest::Version, ""},
                      RequestCase{"Unknown", {"/L", "--bogus"}, host::CommandRequest::UnknownOption, "--bogus"},
                      RequestCase{"FirstDecides", {"--bogus", "--help"}, host::CommandRequest::UnknownOption, "--bogus"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Usage, TheHelpBeginsWithTheUsageLinesThatFollowAnUnknownOption)
{
    EXPECT_TRUE(host::usageText().starts_with(host::usageLines()));
    EXPECT_NE(host::usageLines().find("quendrix --version"), std::string_view::npos);
    EXPECT_EQ(host::versionText(), "QUENDRIx version 1.0\n");
}

}  // namespace
