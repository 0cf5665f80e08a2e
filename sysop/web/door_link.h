// The console's attachment to one door's socket, held while at least one browser views the
// door: the door's messages go to the fan-out, the browsers' keys to the door.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "common/attach_protocol.h"
#include "sysop/web/door_fan_out.h"

namespace host {

class DoorLink : public std::enable_shared_from_this<DoorLink> {
public:
    // ENDED is called once, when the door has hung up (or could not be reached).
    DoorLink(boost::asio::io_context& io, pid_t pid, std::function<void(pid_t)> ended,
             std::function<std::string()> endedNotice = {})
        : socket_(io), fanOut_(pid, std::move(endedNotice)), pid_(pid), ended_(std::move(ended))
    {
    }
    // False with the reason when the door cannot be reached.
    bool open(const std::string& socketPath, std::string& error);
    DoorFanOut& fanOut() { return fanOut_; }
    void send(AttachMessageType type, std::string_view payload = {});
    // The last viewer has left: hang up.
    void close();
    // A link opened only to send: hang up once all that was sent is written.
    void closeOnceSent();

private:
    void readMore();
    void writeMore();
    void finish();

    boost::asio::local::stream_protocol::socket socket_;
    DoorFanOut fanOut_;
    pid_t pid_;
    std::function<void(pid_t)> ended_;
    std::array<char, 65536> input_{};
    std::string output_;
    std::string writing_;
    bool closed_ = false;
    bool closeOnceSent_ = false;
};

}  // namespace host
