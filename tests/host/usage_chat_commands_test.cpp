// --help names every command of the chat's command table, as a sysop types it.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "app/commands.h"
#include "host/usage.h"

namespace {

bool isLetter(char ch) { return std::islower(static_cast<unsigned char>(ch)) != 0; }

// Each "/" word of the text with the blanks between its words left out, as a pane's command
// line reads it: "/get out of here" is getoutofhere.
std::set<std::string> slashCommands(const std::string& text)
{
    std::set<std::string> commands;
    for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
        std::string command;
        for (size_t i = at + 1; i < text.size(); ++i) {
            const bool oneBlank = text[i] == ' ' && i + 1 < text.size() && isLetter(text[i + 1]);
            if (oneBlank) continue;
            if (!isLetter(text[i])) break;
            command.push_back(text[i]);
        }
        if (!command.empty()) commands.insert(command);
    }
    return commands;
}

TEST(Usage, ListsEveryChatCommand)
{
    const std::set<std::string> listed = slashCommands(host::usageText());
    ASSERT_FALSE(chatCommandTexts().empty());
    for (std::string_view command : chatCommandTexts()) EXPECT_TRUE(listed.contains(std::string(command))) << command;
}

}  // namespace
