// A connection to a door's socket console that only the sysop's own doors get: the one way
// every client of the console (quendrix attach, the web console) connects.
#pragma once

#include <string>

namespace host {

// Connects to the socket at path when its file is this user's and the process that listens
// on it is this user's or root's, so the sysop's keys never go to a socket another user
// planted. The connected descriptor (close-on-exec), or -1 with the reason in error, a text
// that follows "PATH: ".
int connectToDoor(const std::string& path, std::string& error);

}  // namespace host
