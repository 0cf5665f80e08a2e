// Keys are small and the door reads them at once; still, a door that stops reading makes the
// link hang up rather than hold keys without end.
#include "sysop/web/door_link.h"

#include <unistd.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "common/door_connection.h"

namespace host {
namespace {

// The limit applies to output_, the bytes queued behind a write in progress: exactly 65536 are
// still kept, one more ends the link.
constexpr size_t OUTPUT_LIMIT = 64 * 1024;

}  // namespace

// The link must already be owned by a shared_ptr, because readMore() calls shared_from_this().
bool DoorLink::open(const std::string& socketPath, std::string& error)
{
    std::string cause;
    int fd = connectToDoor(socketPath, cause);
    if (fd < 0) {
        error = "cannot reach the door: " + cause;
        return false;
    }
    boost::system::error_code fault;
    socket_.assign(boost::asio::local::stream_protocol(), fd, fault);
    // The socket owns the descriptor only after a successful assign, so this path closes it by
    // hand.
    if (fault) {
        ::close(fd);
        error = "cannot reach the door: " + fault.message();
        return false;
    }
    readMore();
    return true;
}

void DoorLink::send(AttachMessageType type, std::string_view payload)
{
    if (closed_) return;
    appendMessage(output_, type, payload);
    if (output_.size() > OUTPUT_LIMIT) {
        fanOut_.doorHungUp();
        finish();
        return;
    }
    // A non-empty writing_ means an async_write is in progress, and two on one socket must not
    // overlap; its handler sends what was queued here.
    if (writing_.empty()) writeMore();
}

void DoorLink::close()
{
    if (closed_) return;
    // Set before the socket closes, so that the handlers of the cancelled read and write return
    // without reporting a hang-up. This path does not call ended_.
    closed_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void DoorLink::closeOnceSent()
{
    closeOnceSent_ = true;
    // While bytes are queued or being written, the handler in writeMore() does the closing
    // instead.
    if (writing_.empty() && output_.empty()) close();
}

void DoorLink::readMore()
{
    // The handler's shared_ptr keeps the link and input_ alive during the read. The next read
    // starts after feed() has returned, so input_ is not overwritten under it.
    socket_.async_read_some(boost::asio::buffer(input_),
                            [self = shared_from_this()](const boost::system::error_code& fault, size_t n) {
                                if (self->closed_) return;
                                if (fault) {
                                    self->fanOut_.doorHungUp();
                                    self->finish();
                                    return;
                                }
                                self->fanOut_.feed(std::string_view(self->input_.data(), n));
                                if (self->fanOut_.end() != DoorFanOut::End::None) {
                                    self->finish();
                                    return;
                                }
                                self->readMore();
                            });
}

void DoorLink::writeMore()
{
    // async_write needs its buffer unchanged until it ends, so send() appends to output_ while
    // writing_ is on its way.
    writing_.swap(output_);
    output_.clear();
    boost::asio::async_write(socket_, boost::asio::buffer(writing_),
                             [self = shared_from_this()](const boost::system::error_code& fault, size_t) {
                                 self->writing_.clear();
                                 if (self->closed_) return;
                                 if (fault) {
                                     self->fanOut_.doorHungUp();
                                     self->finish();
                                     return;
                                 }
                                 if (!self->output_.empty()) self->writeMore();
                                 else if (self->closeOnceSent_) self->close();
                             });
}

void DoorLink::finish()
{
    // close() sets closed_, so ended_ runs at most once, and not at all after a deliberate
    // close().
    if (closed_) return;
    close();
    if (ended_) ended_(pid_);
}

}  // namespace host
