// How `quendrix web --pair NAME` reaches the running console: a Unix socket in the user's
// state directory, answered only for a client of the console's own user. The client sends
// the sysop's name on a line; the console answers with "ok ADDRESS" or "error WHY".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "host/web/refusal_log.h"

namespace host {

// STATE_DIRECTORY/web.sock.
std::string pairingSocketPath(const std::string& stateDirectory);

class PairingListener {
public:
    // For a valid name: the pairing address, or empty with why not.
    using Pair = std::function<std::string(const std::string& name, std::string& why)>;

    PairingListener(boost::asio::io_context& io, Pair pair, RefusalLog& refusals);
    ~PairingListener();
    enum class Opened { Yes, AnotherConsole, No };
    // Listens at PATH; else why not: another console of this user answers there already, or
    // the socket cannot be made (a path too long for one, say).
    Opened open(const std::string& path, std::string& error);

private:
    void acceptMore();

    boost::asio::io_context& io_;
    Pair pair_;
    RefusalLog& refusals_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
    std::string path_;
};

// The client's side: the pairing address for NAME from the running console, or false with
// what went wrong (no console running, another user's socket, the console's refusal).
bool askForPairing(const std::string& path, const std::string& name, std::string& address, std::string& error);

}  // namespace host
