// How `quendrix web --pair NAME` and `--unpair NAME` reach the running console: a Unix socket
// in the user's state directory, answered only for a client of the console's own user. The
// client sends the sysop's name on a line, or "unpair", a Tab (never in a name) and the name;
// the console answers with "ok ADDRESS" (or "ok N", the sessions ended) or "error WHY".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "sysop/web/refusal_log.h"

namespace host {

// STATE_DIRECTORY/web.sock.
std::string pairingSocketPath(const std::string& stateDirectory);

class PairingListener {
public:
    // For a valid name: the pairing address, or empty with why not.
    using Pair = std::function<std::string(const std::string& name, std::string& why)>;
    // For a valid name: how many of its sessions ended, its browsers hung up.
    using Unpair = std::function<size_t(const std::string& name)>;

    PairingListener(boost::asio::io_context& io, Pair pair, Unpair unpair, RefusalLog& refusals);
    ~PairingListener();
    enum class Opened { Yes, AnotherConsole, No };
    // Listens at PATH; else why not: another console of this user answers there already, or
    // the socket cannot be made (a path too long for one, say).
    Opened open(const std::string& path, std::string& error);

private:
    void acceptMore();

    boost::asio::io_context& io_;
    Pair pair_;
    Unpair unpair_;
    RefusalLog& refusals_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
    std::string path_;
};

// The client's side: the pairing address for NAME from the running console, or false with
// what went wrong (no console running, another user's socket, the console's refusal).
bool askForPairing(const std::string& path, const std::string& name, std::string& address, std::string& error);

enum class Asked { Done, Failed, NoConsole };
// The running console ends the sessions of NAME: how many in ENDED; NoConsole when none runs.
Asked askToUnpair(const std::string& path, const std::string& name, size_t& ended, std::string& error);

}  // namespace host
