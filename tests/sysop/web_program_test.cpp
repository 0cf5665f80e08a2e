// Where `quendrix web` looks for the web console's program.
#include "sysop/web_program.h"

#include <gtest/gtest.h>

namespace {

struct PlacesCase {
    const char* name;
    const char* self;
    const char* binDir;
    // In the order they are to be tried; the comparison is exact, so order and count both matter.
    std::vector<std::string> places;
};

class WebProgramPlaces : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(WebProgramPlaces, StartBesideTheRunningBinary)
{
    EXPECT_EQ(host::webProgramPlaces(GetParam().self, GetParam().binDir), GetParam().places);
}

// In Installed both directories are /usr/bin, and the place is listed once, not twice. An empty
// self adds no place, which leaves only the one in binDir.
INSTANTIATE_TEST_SUITE_P(
    Each, WebProgramPlaces,
    ::testing::Values(
        PlacesCase{"BuildTree", "/src/build/quendrix", "/usr/local/bin",
                   {"/src/build/quendrix-web", "/usr/local/bin/quendrix-web"}},
        PlacesCase{"Installed", "/usr/bin/quendrix", "/usr/bin", {"/usr/bin/quendrix-web"}},
        PlacesCase{"SelfUnknown", "", "/usr/bin", {"/usr/bin/quendrix-web"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
