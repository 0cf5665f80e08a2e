// The wait for a listen: or pty line's caller, at the door's first use of its port.
#include "host/lines/answering_line.h"

#include <unistd.h>

#include <cstdio>

#include "host/lines/fd_line.h"
#include "host/lines/pty_line.h"
#include "host/lines/socket_setup.h"

namespace host {

std::unique_ptr<AnsweringLine> AnsweringLine::prepare(const LineValue& parsed, std::string portName, std::string& error)
{
    std::string ptyName;
    const int fd = parsed.kind == LineKind::Listen ? bindListener(parsed.host, parsed.port, error)
                   : parsed.kind == LineKind::Pty  ? openPty(ptyName, error)
                                                   : -1;
    if (fd < 0) {
        if (error.empty()) error = "this kind of line answers no caller";
        return nullptr;
    }
    return std::unique_ptr<AnsweringLine>(new AnsweringLine(parsed, std::move(portName), fd, std::move(ptyName)));
}

AnsweringLine::AnsweringLine(const LineValue& parsed, std::string portName, int fd, std::string ptyName)
    : parsed_(parsed),
      portName_(std::move(portName)),
      fd_(fd),
      ptyName_(std::move(ptyName))
{
}

AnsweringLine::~AnsweringLine()
{
    if (fd_ >= 0) close(fd_);
}

bool AnsweringLine::answer(std::string& error)
{
    if (state_ != State::Ready) return state_ == State::Answered;
    if (hooks_.beforeWait) hooks_.beforeWait();
    int fd = -1;
    if (parsed_.kind == LineKind::Listen) {
        std::fprintf(stderr, "%s is waiting for a caller on port %s\n", portName_.c_str(), parsed_.port.c_str());
        fd = acceptCaller(fd_, error);  // closes the listener
    } else {
        std::fprintf(stderr, "%s is %s\n", portName_.c_str(), ptyName_.c_str());
        if (waitForPtyAttach(fd_, error)) {
            fd = fd_;
        } else {
            close(fd_);
        }
    }
    fd_ = -1;
    if (hooks_.afterWait) hooks_.afterWait();
    if (fd < 0) {
        state_ = State::Failed;
        setLevels(false, true, false);
        return false;
    }
    caller_ = std::make_unique<FdLine>(LineEnds{.inFd = fd, .outFd = fd, .owned = true}, parsed_.options);
    state_ = State::Answered;
    mirror();
    return true;
}

void AnsweringLine::answerForUse()
{
    if (state_ != State::Ready) return;
    std::string error;
    if (!answer(error) && hooks_.failed) hooks_.failed(error);
}

void AnsweringLine::mirror()
{
    if (caller_) setLevels(caller_->carrier(), caller_->clearToSend(), caller_->hasByte());
}

void AnsweringLine::service()
{
    const bool skipRead = takeSkipRead();
    if (!caller_) return;
    if (skipRead) caller_->skipNextRead();
    caller_->service();
    mirror();
}

pc::WaitHandle AnsweringLine::waitHandle() const { return caller_ ? caller_->waitHandle() : pc::WaitHandle{}; }

bool AnsweringLine::takeByte(uint8_t& byte)
{
    answerForUse();
    if (!caller_) return false;
    const bool took = caller_->takeByte(byte);
    mirror();
    return took;
}

void AnsweringLine::putByte(uint8_t byte)
{
    answerForUse();
    if (!caller_) return;
    caller_->putByte(byte);
    mirror();
}

void AnsweringLine::drain()
{
    if (!caller_) return;
    caller_->drain();
    mirror();
}

void AnsweringLine::setLineControl(uint32_t speedBps, uint8_t lineControl)
{
    answerForUse();
    if (!caller_) return;
    caller_->setLineControl(speedBps, lineControl);
    mirror();
}

void AnsweringLine::setModemControl(bool dtr, bool rts)
{
    if (dtr) answerForUse();
    if (!caller_) return;
    caller_->setModemControl(dtr, rts);
    mirror();
}

void AnsweringLine::setRelaying(bool relaying)
{
    if (caller_) caller_->setRelaying(relaying);
}

}  // namespace host
