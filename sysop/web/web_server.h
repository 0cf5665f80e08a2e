// `quendrix web`: the HTTP and WebSocket server of the sysop's web console.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "sysop/web/web_listen.h"

namespace host {

struct WebSettings {
    ListenAddress listen;
    std::string certFile;  // both, or neither: TLS
    std::string keyFile;
    std::string webRoot;
    std::string tokenPath;
    std::string stateDirectory;  // made, and private
    std::string webUrl;          // QUENDRIX_WEB_URL, checked; empty when not set
    std::vector<std::string> doorDirectories;
    bool terminal = false;  // stdout is one: addresses get a QR code
};

// The exit code of an end by SIGHUP: a failure, for a unit's Restart=on-failure.
inline constexpr int HANGUP_EXIT = 129;

// Serves until SIGINT or SIGTERM (or a hang-up); prints a single-use pairing address at start
// and whenever the token file changes (which ends every session). Returns the exit code.
int runWebServer(const WebSettings& settings, std::ostream& out, std::ostream& err);

// ADDRESS on a line of its own, and below it its QR code when out is a terminal.
void printPairingAddress(std::ostream& out, const std::string& address, bool terminal);

}  // namespace host
