// The line's two buffers and the system calls that move them. Descriptors are non-blocking
// for the run, and no write waits but the drain at the end, which gives up when the peer
// goes, SIGHUP arrives or the writes stall.
#include "host/lines/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <span>

#include "common/hangup.h"
#include "host/lines/charset_probe.h"
#include "host/lines/socket_setup.h"
#include "common/signals.h"
#include "common/wait_set.h"

namespace host {

namespace {

constexpr size_t READ_CHUNK_BYTES = 4096;
constexpr short GONE = POLLHUP | POLLERR | POLLNVAL;
constexpr int DRAIN_POLL_MS = 100;
// Once the program is asked to end, a caller who does not read holds the end this long only.
constexpr uint64_t ENDING_STALL_LIMIT_MS = 50;
// At the door's own end (an eject, the time limit, a sign-off), this long at most: a caller
// who reads goes on taking bytes, one who stopped must not hold the node for the whole stall.
constexpr uint64_t DRAIN_STALL_LIMIT_MS = 2000;
// How often the modem lines are looked at while they may change unseen: a modem's CTS, and
// the DCD of a driver that reports no change, wake no poll. This bounds how late a carrier
// drop on such a port is seen.
constexpr uint64_t MODEM_LOOK_MS = 1000;
constexpr char DEL = 0x7F;
constexpr char BACKSPACE = 0x08;

uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

FdLine::FdLine(LineEnds ends, LineOptions options) : ends_(ends), options_(options), hangups_(carrierHangupCount())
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
    if (ends_.modem && readModemStatus(ends_.inFd, modemStatus_)) {
        modemLines_ = true;
        modemChangesSeen_ = reportsModemChanges(ends_.inFd);
    }
    out_.reserve(OUTPUT_BUFFER_BYTES);
    if (options_.telnet) telnetOpen(telnet_, out_);
    flush();
    if (options_.autoCharset) detectCharset();
    updateLevels();
}

FdLine::~FdLine()
{
    flush();
    if (ends_.owned) {
        close(ends_.inFd);
        if (ends_.outFd != ends_.inFd) close(ends_.outFd);
    }
}

void FdLine::service()
{
    if (carrierHangupCount() != hangups_) dropCarrier();
    if (!takeSkipRead()) readInput();
    // The rest of a key sequence would have come with its start: this is the caller's Esc.
    if (keysHeldUntilMs_ != 0 && nowMs() >= keysHeldUntilMs_) releaseKeys();
    flush();  // the door's output and any telnet answers, in one write
    if (ends_.modem) readModemStatus(ends_.inFd, modemStatus_);
    updateLevels();
}

pc::WaitHandle FdLine::waitHandle() const
{
    if (!carrier_) return {};
    // A full buffer stops the reading, so input must not wake the machine meanwhile.
    bool reading = pendingOutput() < OUTPUT_BUFFER_BYTES && in_.size() - inStart_ < INPUT_BUFFER_BYTES;
    pc::WaitHandle handle;
    if (pendingOutput() > 0)
        handle = {.fd = ends_.outFd, .wantWrite = true, .wantRead = reading && ends_.outFd == ends_.inFd};
    else if (reading)
        handle = {.fd = ends_.inFd};
    const uint64_t now = nowMs();
    uint64_t dueMs = UINT64_MAX;
    if (keysHeldUntilMs_ != 0) dueMs = keysHeldUntilMs_;
    // Nothing wakes the wait on a caller who stopped reading: the stall's end is due.
    if (stalledSinceMs_ != 0) dueMs = std::min(dueMs, stalledSinceMs_ + stallLimitMs());
    if (modemLines_ && (!modemChangesSeen_ || !modemStatus_.clearToSend)) dueMs = std::min(dueMs, now + MODEM_LOOK_MS);
    if (dueMs != UINT64_MAX) handle.dueUs = dueMs > now ? (dueMs - now) * 1000 : 1;
    return handle;
}

bool FdLine::takeByte(uint8_t& byte)
{
    if (inStart_ >= in_.size()) return false;
    byte = static_cast<uint8_t>(in_[inStart_++]);
    if (inStart_ == in_.size()) {
        in_.clear();
        inStart_ = 0;
    }
    updateLevels();
    return true;
}

void FdLine::putByte(uint8_t byte)
{
    if (outputLost_) return;
    if (options_.utf8 && !relaying_)
        utf8Encode(byte, out_);  // UTF-8 never holds FFh, so there is nothing to double
    else if (options_.telnet)
        telnetEncode(byte, out_);
    else
        out_.push_back(static_cast<char>(byte));
    // The sender sees CTS low from here on; a byte sent regardless is still kept.
    if (pendingOutput() >= OUTPUT_BUFFER_BYTES) flush();
    updateLevels();
}

void FdLine::drain()
{
    draining_ = true;
    while (carrier_ && pendingOutput() > 0) {
        flush();
        if (!carrier_ || pendingOutput() == 0) break;
        WaitSet room;
        const size_t out = room.add(ends_.outFd, POLLOUT);
        if (room.wait(std::chrono::milliseconds(DRAIN_POLL_MS)) == Woke::Signaled && carrierHangupCount() != hangups_) {
            dropCarrier();
        }
        if ((room.readyFor(out) & GONE) != 0) loseOutput();
    }
    if (pendingOutput() > 0) loseOutput();
    if (outMode_) outMode_->restore();
    if (inMode_) inMode_->restore();
    updateLevels();
}

void FdLine::updateLevels()
{
    setLevels(carrier_ && modemStatus_.carrier, modemStatus_.clearToSend && pendingOutput() < OUTPUT_BUFFER_BYTES,
              inStart_ < in_.size());
}

void FdLine::setLineControl(uint32_t speedBps, uint8_t lineControl)
{
    if (ends_.modem) applyLineControl(ends_.inFd, speedBps, lineControl);
}

void FdLine::setModemControl(bool dtr, bool rts)
{
    if (ends_.modem) applyModemControl(ends_.inFd, dtr, rts);
}

// Writes what the descriptor takes now. Failure to write means the peer is gone.
void FdLine::flush()
{
    bool progress = false;
    while (pendingOutput() > 0) {
        const char* bytes = out_.data() + outStart_;
        size_t count = pendingOutput();
        // MSG_NOSIGNAL: a peer that went away must not raise SIGPIPE.
        ssize_t written = outIsSocket_ ? send(ends_.outFd, bytes, count, MSG_NOSIGNAL) : write(ends_.outFd, bytes, count);
        if (written > 0) {
            outStart_ += static_cast<size_t>(written);
            progress = true;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            loseOutput();  // EPIPE, ECONNRESET, EIO
            return;
        }
    }
    noteStall(progress);
    if (outStart_ == out_.size()) {
        out_.clear();
        outStart_ = 0;
    } else if (outStart_ >= OUTPUT_BUFFER_BYTES / 2) {
        out_.erase(0, outStart_);
        outStart_ = 0;
    }
}

// A caller who stops reading is a caller who has gone, once the writes have stalled long.
void FdLine::noteStall(bool progress)
{
    if (progress || pendingOutput() == 0 || !carrier_) {
        stalledSinceMs_ = 0;
        return;
    }
    uint64_t now = nowMs();
    if (stalledSinceMs_ == 0) {
        stalledSinceMs_ = now;
        return;
    }
    if (now - stalledSinceMs_ >= stallLimitMs()) loseOutput();
}

uint64_t FdLine::stallLimitMs() const
{
    if (terminateSignal() != 0) return ENDING_STALL_LIMIT_MS;
    const uint64_t limitMs = uint64_t{options_.stallLimitS} * 1000;
    return draining_ ? std::min(limitMs, DRAIN_STALL_LIMIT_MS) : limitMs;
}

// Asks the terminal where a two-byte UTF-8 character left its cursor, before the door says
// anything. Keys typed meanwhile reach the door afterwards.
void FdLine::detectCharset()
{
    if (options_.telnet) telnetAskTerminalType(telnet_, out_);
    out_ += CHARSET_PROBE;
    flush();
    detecting_ = true;
    const uint64_t deadline = nowMs() + CHARSET_ANSWER_MS;
    CharsetAnswer answer = CharsetAnswer::None;
    // Input past the bound is not read: then no answer is coming that could be found.
    while (carrier_ && answer == CharsetAnswer::None && probe_.size() < INPUT_BUFFER_BYTES) {
        uint64_t now = nowMs();
        if (now >= deadline) break;
        WaitSet answering;
        answering.add(ends_.inFd, POLLIN);
        // A signal ends the wait: the machine handles it once the line is open.
        if (answering.wait(std::chrono::milliseconds(deadline - now)) == Woke::Signaled) break;
        readInput();
        answer = takeCharsetAnswer(probe_);
    }
    detecting_ = false;
    options_.utf8 = answer == CharsetAnswer::Utf8;
    out_ += CHARSET_PROBE_ERASE;
    flush();
    std::string typed;
    typed.swap(probe_);
    deliver(std::span(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

void FdLine::setRelaying(bool relaying)
{
    releaseKeys();  // the door's, translated as the door's
    relaying_ = relaying;
    telnet_.relaying = relaying;
    utf8_ = {};
}

void FdLine::readInput()
{
    // Answers to the caller's negotiation go to the output: a caller who sends without
    // reading is not read either.
    size_t waiting = in_.size() - inStart_ + probe_.size();
    if (!carrier_ || waiting >= INPUT_BUFFER_BYTES || pendingOutput() >= OUTPUT_BUFFER_BYTES) return;
    // Straight to the non-blocking read: a look with poll first would cost a system call at
    // every service. A pty whose terminal closed reads EIO, a hung-up tty end of file.
    if (inStart_ > 0) {
        in_.erase(0, inStart_);
        inStart_ = 0;
    }
    uint8_t chunk[READ_CHUNK_BYTES];
    // Bounded by what was read too: telnet commands leave no data behind, and a flood of
    // them must not keep the machine here.
    size_t readBytes = 0;
    while (in_.size() + probe_.size() < INPUT_BUFFER_BYTES && readBytes < INPUT_BUFFER_BYTES &&
           pendingOutput() < OUTPUT_BUFFER_BYTES) {
        ssize_t count = read(ends_.inFd, chunk, sizeof chunk);
        if (count > 0) {
            readBytes += static_cast<size_t>(count);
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
    if (options_.telnet) {
        decoded_.clear();
        telnetDecode(telnet_, received, decoded_, out_);
        received = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(decoded_.data()), decoded_.size());
    }
    if (detecting_)
        probe_.append(reinterpret_cast<const char*>(received.data()), received.size());
    else
        deliver(received);
}

// The caller's data as the door takes it: without the terminal's key sequences, in CP437,
// DEL as Backspace. A relayed program's bytes pass as they came.
void FdLine::deliver(std::span<const uint8_t> bytes)
{
    if (options_.keepKeys || relaying_ || bytes.empty()) {
        store(bytes);
        return;
    }
    keyless_.clear();
    dropTerminalKeys(keys_, bytes, keyless_);
    keysHeldUntilMs_ = holdsTerminalKeys(keys_) ? nowMs() + KEY_PAUSE_MS : 0;
    store(std::span(reinterpret_cast<const uint8_t*>(keyless_.data()), keyless_.size()));
}

// What was held of a key sequence, as the caller's bytes.
void FdLine::releaseKeys()
{
    keysHeldUntilMs_ = 0;
    if (!holdsTerminalKeys(keys_)) return;
    keyless_.clear();
    releaseTerminalKeys(keys_, keyless_);
    store(std::span(reinterpret_cast<const uint8_t*>(keyless_.data()), keyless_.size()));
}

void FdLine::store(std::span<const uint8_t> bytes)
{
    size_t from = in_.size();
    if (options_.utf8 && !relaying_)
        utf8Decode(utf8_, bytes, in_);
    else
        in_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (options_.keepDel || relaying_) return;
    for (size_t i = from; i < in_.size(); ++i) {
        if (in_[i] == DEL) in_[i] = BACKSPACE;
    }
}

void FdLine::dropCarrier()
{
    releaseKeys();  // the last bytes of a caller who has gone still reach the door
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
