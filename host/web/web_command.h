// `quendrix web [--listen ADDR:PORT] [--cert FILE --key FILE] [--web-root DIR]` and
// `quendrix web --new-token`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace host {

struct WebEnvironment {
    const char* xdgRuntimeDir = nullptr;
    const char* xdgConfigHome = nullptr;
    const char* home = nullptr;
};

// The page's files: DIR/../share/quendrix/web beside the binary when installed, else the
// source tree's web/.
std::string defaultWebRoot();

int webCommand(const std::vector<std::string>& words, const WebEnvironment& environment, std::ostream& out,
               std::ostream& err);

}  // namespace host
