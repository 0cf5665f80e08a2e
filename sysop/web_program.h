// `quendrix web ARGS`: the door's binary carries no web console of its own; it becomes the
// program quendrix-web, beside it or in the install's bin directory.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Where quendrix-web is looked for, in order: the directory of the running binary (self),
// then binDir; one entry when they are the same.
std::vector<std::string> webProgramPlaces(std::string_view self, std::string_view binDir);

// Replaces the process by quendrix-web with args; on return it has found none it could run
// and has said so on err, and the result is the exit code.
int runWebProgram(const std::vector<std::string>& args, std::ostream& err);

}  // namespace host
