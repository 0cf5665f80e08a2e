// The sockets of listen: and connect: lines, and the options every line socket gets.
#pragma once

#include <string>

namespace host {

// A socket bound to host:port and not yet listening, so a caller who comes now is refused
// (address reuse on, so a restart does not wait out TIME_WAIT; another listener still makes
// it fail). -1 with the reason in error.
int bindListener(const std::string& host, const std::string& port, std::string& error);

// Listens on the bound socket, waits for one caller, as a modem answers, and closes the
// listener. -1 with the reason in error; SIGHUP, SIGINT or SIGTERM during the wait gives up.
int acceptCaller(int listener, std::string& error);

// A socket connected to host:port, or -1 with the reason in error.
int connectTo(const std::string& host, const std::string& port, std::string& error);

bool isSocket(int fd);

// TCP_NODELAY (a key's echo must not wait for Nagle), SO_KEEPALIVE with probes after a
// minute (a caller who vanishes is noticed) and a bounded send buffer. Quietly nothing on a
// socket that is not TCP.
void setLineSocketOptions(int fd);

}  // namespace host
