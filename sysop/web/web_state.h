// What the console keeps across its restarts, in one file of the user's state directory
// that only the user may read: the paired browsers (hashes only) and the token they were
// paired under, so that a new token ends them even while the console was down, and the last
// pages with how they ended.
#pragma once

#include <string>
#include <vector>

#include "sysop/web/page_book.h"
#include "sysop/web/web_sessions.h"

namespace host {

struct WebState {
    std::string tokenHash;
    std::vector<SessionRecord> sessions;
    std::vector<PageRecord> pages;  // newest first
};

// STATE_DIRECTORY/web-console.json.
std::string webStatePath(const std::string& stateDirectory);

// A missing file is an empty state. False with the reason when the file cannot be read, is
// not a plain file of this user's that only the user may read, or is not the console's.
bool loadWebState(const std::string& path, WebState& state, std::string& error);
// Replaces the file whole (written beside it, mode 0600, then renamed).
bool saveWebState(const std::string& path, const WebState& state, std::string& error);

}  // namespace host
