// The console's own small files (its token, its state): read only when they are plain files
// of this user that nobody else may read, and replaced whole, mode 0600, so that a reader
// never sees half of one.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// The file's bytes, at most MAX of them. False with the reason (which names PATH) when it is
// missing (missing is then true), not a plain file of this user, open to others, or longer.
bool readPrivateFile(const std::string& path, size_t max, std::string& text, bool& missing, std::string& error);
// Written beside PATH, then renamed over it. False with the reason.
bool writePrivateFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace host
