// The web console's address as the sysop reaches it (QUENDRIX_WEB_URL), and the link on it that
// opens this door's screen: what the page alert gets as QUENDRIX_ANSWER_URL, and the one beside
// it for the Busy action (QUENDRIX_BUSY_URL).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

// True with base = url without its trailing slashes when url is an http:// or https:// address
// of RFC 3986's characters with a host and no query or fragment (the door's path goes after it);
// else false with what is wrong.
bool readWebUrl(std::string_view url, std::string& base, std::string& reason);

// The console's page of the door with process id door.
std::string answerUrl(const std::string& base, pid_t door);

// The address on the console, beside a door's page, to which a POST sends that door's page the
// Busy reply: DOOR_PAGE/busy/CODE, with the page's busy code.
std::string busyUrl(const std::string& doorPage, const std::string& code);

}  // namespace host
