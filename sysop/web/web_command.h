// `quendrix web [--listen ADDR:PORT] [--cert FILE --key FILE] [--web-root DIR]`,
// `quendrix web --pair [NAME]`, `--sysops`, `--unpair NAME` and `quendrix web --new-token`.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/environment.h"

namespace host {

struct WebEnvironment {
    std::vector<std::string> doorDirectories;  // where quendrix attach looks too
    const char* xdgConfigHome = nullptr;
    const char* home = nullptr;
    // The rest of the environment: the state directory's variables, QUENDRIX_WEB_URL.
    Environment variables = [](const char* name) -> const char* { return std::getenv(name); };
    bool terminal = isatty(STDOUT_FILENO) == 1;  // stdout: pairing addresses get a QR code
};

// The page's files: DIR/../share/quendrix/web beside the binary when installed, else the
// source tree's web/.
std::string defaultWebRoot();

int webCommand(const std::vector<std::string>& words, const WebEnvironment& environment, std::ostream& out,
               std::ostream& err);

}  // namespace host
