// The line's two buffers and the system calls that move them. Descriptors are non-blocking
// for the run; the only waits are for room when the output buffer is full and at drain, and
// those give up when the peer goes or SIGHUP arrives.
#include "host/lines/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "host/hangup.h"
#include "host/lines/socket_setup.h"

namespace host {

namespace {

constexpr size_t READ_CHUNK_BYTES = 4096;
constexpr short GONE = POLLHUP | POLLERR | POLLNVAL;

void setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

FdLine::FdLine(LineEnds ends, LineOptions options) : ends_(ends), options_(options), hangups_(hangupCount())
{
    if (ends_.borrowed) {
        inMode_ = std::make_unique<TtyMode>(ends_.inFd);
        if (ends_.outFd != ends_.inFd) outMode_ = std::make_unique<TtyMode>(ends_.outFd);
    } else {
        setNonBlocking(ends_.inFd);
        setNonBlocking(ends_.outFd);
    }
    if (isSocket(ends_.inFd)) setLineSocketOptions(ends_.inFd);
    outIsSocket_ = isSocket(ends_.outFd);
    if (outIsSocket_ && ends_.outFd != ends_.inFd) setLineSocketOptions(ends_.outFd);
    if (ends_.modem) readModemStatus(ends_.inFd, modemStatus_);
    out_.reserve(OUTPUT_BUFFER_BYTES);
    if (options_.telnet) {
        telnetOpen(telnet_, out_);
        flush(false);
    }
}

FdLine::~FdLine()
{
    flush(false);
    if (ends_.owned) {
        close(ends_.inFd);
        if (ends_.outFd != ends_.inFd) close(ends_.outFd);
    }
}

void FdLine::service()
{
    if (hangupCount() != hangups_) dropCarrier();
    readInput();
    flush(false);  // the door's output and any telnet answers, in one write
    if (ends_.modem) readModemStatus(ends_.inFd, modemStatus_);
}

pc::WaitHandle FdLine::waitHandle() const
{
    if (!carrier_) return {};
    if (outStart_ < out_.size()) return {ends_.outFd, true};
    // A full input buffer is not read, so its descriptor would wake the machine at once.
    if (in_.size() - inStart_ >= INPUT_BUFFER_BYTES) return {};
    return {ends_.inFd, false};
}

bool FdLine::takeByte(uint8_t& byte)
{
    if (inStart_ >= in_.size()) return false;
    byte = static_cast<uint8_t>(in_[inStart_++]);
    if (inStart_ == in_.size()) {
        in_.clear();
        inStart_ = 0;
    }
    return true;
}

void FdLine::putByte(uint8_t byte)
{
    if (outputLost_) return;
    if (options_.utf8)
        utf8Encode(byte, out_);  // UTF-8 never holds FFh, so there is nothing to double
    else if (options_.telnet)
        telnetEncode(byte, out_);
    else
        out_.push_back(static_cast<char>(byte));
    if (out_.size() - outStart_ < OUTPUT_BUFFER_BYTES) return;
    flush(true);
    // Only a line without carrier returns with a full buffer, and nobody will read it.
    if (out_.size() - outStart_ >= OUTPUT_BUFFER_BYTES) loseOutput();
}

void FdLine::drain()
{
    flush(true);
    if (outStart_ < out_.size()) loseOutput();
    if (outMode_) outMode_->restore();
    if (inMode_) inMode_->restore();
}

bool FdLine::carrier() const
{
    return carrier_ && modemStatus_.carrier;
}

void FdLine::setLineControl(uint32_t speedBps, uint8_t lineControl)
{
    if (ends_.modem) applyLineControl(ends_.inFd, speedBps, lineControl);
}

void FdLine::setModemControl(bool dtr, bool rts)
{
    if (ends_.modem) applyModemControl(ends_.inFd, dtr, rts);
}

// Writes what is buffered; with wait, waits for room until all is written (while the peer is
// there). Failure to write means the peer is gone.
void FdLine::flush(bool wait)
{
    while (outStart_ < out_.size()) {
        const char* bytes = out_.data() + outStart_;
        size_t count = out_.size() - outStart_;
        // MSG_NOSIGNAL: a peer that went away must not raise SIGPIPE.
        ssize_t written = outIsSocket_ ? send(ends_.outFd, bytes, count, MSG_NOSIGNAL) : write(ends_.outFd, bytes, count);
        if (written > 0) {
            outStart_ += static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait || !carrier_ || !waitWritable()) break;
        } else {
            loseOutput();  // EPIPE, ECONNRESET, EIO
            return;
        }
    }
    if (outStart_ == out_.size()) {
        out_.clear();
        outStart_ = 0;
    } else if (outStart_ >= OUTPUT_BUFFER_BYTES / 2) {
        out_.erase(0, outStart_);
        outStart_ = 0;
    }
}

bool FdLine::waitWritable()
{
    for (;;) {
        pollfd request{ends_.outFd, POLLOUT, 0};
        int ready = poll(&request, 1, -1);
        if (ready < 0 && errno == EINTR) {
            if (hangupCount() == hangups_) continue;
            dropCarrier();
            return false;
        }
        if (ready < 0 || (request.revents & GONE)) {
            loseOutput();
            return false;
        }
        return true;
    }
}

void FdLine::readInput()
{
    if (!carrier_ || in_.size() - inStart_ >= INPUT_BUFFER_BYTES) return;
    // Straight to the non-blocking read: a look with poll first would cost a system call at
    // every service. A pty whose terminal closed reads EIO, a hung-up tty end of file.
    if (inStart_ > 0) {
        in_.erase(0, inStart_);
        inStart_ = 0;
    }
    uint8_t chunk[READ_CHUNK_BYTES];
    while (in_.size() < INPUT_BUFFER_BYTES) {
        ssize_t count = read(ends_.inFd, chunk, sizeof chunk);
        if (count > 0) {
            // Read on to EAGAIN: a peer's close right behind its last bytes counts now.
            decode(std::span<const uint8_t>(chunk, static_cast<size_t>(count)));
        } else if (count == 0) {
            dropCarrier();  // end of file: the peer closed
            break;
        } else if (errno != EINTR) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) dropCarrier();  // EIO, ECONNRESET
            break;
        }
    }
}

void FdLine::decode(std::span<const uint8_t> received)
{
    if (!options_.telnet && !options_.utf8) {
        in_.append(reinterpret_cast<const char*>(received.data()), received.size());
        return;
    }
    if (!options_.utf8) {
        telnetDecode(telnet_, received, in_, out_);
        return;
    }
    if (options_.telnet) {
        decoded_.clear();
        telnetDecode(telnet_, received, decoded_, out_);
        received = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(decoded_.data()), decoded_.size());
    }
    utf8Decode(utf8_, received, in_);
}

void FdLine::dropCarrier()
{
    carrier_ = false;
}

void FdLine::loseOutput()
{
    outputLost_ = true;
    carrier_ = false;
    out_.clear();
    outStart_ = 0;
}

}  // namespace host
