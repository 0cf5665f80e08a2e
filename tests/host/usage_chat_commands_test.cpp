// --help names every command of the chat, as a sysop types it.
#include <gtest/gtest.h>

#include <string>

#include "host/usage.h"

namespace {

TEST(Usage, ListsEveryChatCommand)
{
    const std::string text(host::usageText());
    for (const char* command : {"/quit", "/exit", "/get out of here", "/upload", "/reset", "/cls", "/photo", "/tag",
                                "/dos", "/movie"}) {
        EXPECT_NE(text.find(command), std::string::npos) << command;
    }
}

}  // namespace
