// What `quendrix --help` and `--version` print, and the Linux-style options of the command
// line, told apart from the door's own /OPTIONs and words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

std::string usageText();
// The lines of the usage alone, shown under the error for an unknown option.
std::string_view usageLines();
std::string_view versionText();

enum class CommandRequest : uint8_t { Door, Help, Version, UnknownOption };

// -h or --help, --version, or another word that starts with "--" (named in unknown); the
// first of them decides. Door: none is there, every word is the door's.
CommandRequest commandRequest(const std::vector<std::string>& words, std::string& unknown);

}  // namespace host
