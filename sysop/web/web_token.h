// The console's access token: 256 bits from the kernel's random source, as hex, in a file of
// the user's configuration directory that only the user may read.
#pragma once

#include <string>
#include <string_view>

#include "common/random_text.h"

namespace host {

// $XDG_CONFIG_HOME/quendrix/web-token, else ~/.config/quendrix/web-token; empty when neither
// is known.
std::string webTokenPath(const char* xdgConfigHome, const char* home);

// Reads the token. False with the reason when the file is missing (missing is then true), is
// not a plain file of this user, may be read by others, or holds no token.
bool readToken(const std::string& path, std::string& token, bool& missing, std::string& error);
// Writes a fresh token (the directory made 0700 when missing), replacing the file whole.
bool writeNewToken(const std::string& path, std::string& token, std::string& error);
// The token in the file, made when there is none.
bool loadOrMakeToken(const std::string& path, std::string& token, std::string& error);

// Equal texts, in a time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace host
