// Keys are small and the door reads them at once; still, a door that stops reading makes the
// link hang up rather than hold keys without end.
#include "host/web/door_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace host {
namespace {

constexpr size_t OUTPUT_LIMIT = 64 * 1024;

}  // namespace

int connectDoorSocket(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int cause = errno;
        close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

bool DoorLink::open(const std::string& socketPath, std::string& error)
{
    int fd = connectDoorSocket(socketPath);
    if (fd < 0) {
        error = "cannot reach the door: " + std::string(std::strerror(errno));
        return false;
    }
    boost::system::error_code fault;
    socket_.assign(boost::asio::local::stream_protocol(), fd, fault);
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
    if (writing_.empty()) writeMore();
}

void DoorLink::close()
{
    if (closed_) return;
    closed_ = true;
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void DoorLink::readMore()
{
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
                             });
}

void DoorLink::finish()
{
    if (closed_) return;
    close();
    if (ended_) ended_(pid_);
}

}  // namespace host
