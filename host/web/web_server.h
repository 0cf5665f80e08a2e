// `quendrix web`: the HTTP and WebSocket server of the sysop's web console.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/web/web_listen.h"

namespace host {

struct WebSettings {
    ListenAddress listen;
    std::string certFile;  // both, or neither: TLS
    std::string keyFile;
    std::string webRoot;
    std::string tokenPath;
    std::vector<std::string> doorDirectories;
};

// Serves until SIGINT or SIGTERM (or a hang-up); prints the console's address with its token
// on out at start and whenever the token file changes. Returns the exit code.
int runWebServer(const WebSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace host
