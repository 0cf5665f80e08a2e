// A listen: or pty line, which waits for its caller when the door opens its port, as a modem
// answers once the computer raises DTR. Made ready at the start (its address bound but not
// listened on, so a caller who comes early is refused rather than held in silence; its pty
// opened), it answers at the door's first raise of DTR, frame setting, send or read: the
// UART driver's open, a FOSSIL initialisation, the purge of a FOSSIL that the BBS left
// open. So the control file and the drop file have been read, and their errors have ended
// the door, before anyone is told that a caller is waited for. Once answered it is its
// caller's FdLine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/lines/line_config.h"
#include "pc/attachments.h"

namespace host {

// What the machine does around the wait: the sysop's terminal steps aside for it and the door
// shows as waiting; failed (a signal, an error of the accept) ends the door and does not
// return.
struct AnswerHooks {
    std::function<void()> beforeWait;
    std::function<void()> afterWait;
    std::function<void(const std::string& error)> failed;
};

class AnsweringLine final : public pc::Line {
public:
    // The line of a listen or pty value, ready to answer; nullptr with the reason in error.
    // portName ("COM1") names it in what it tells the sysop on stderr.
    static std::unique_ptr<AnsweringLine> prepare(const LineValue& parsed, std::string portName, std::string& error);
    AnsweringLine(const AnsweringLine&) = delete;
    AnsweringLine& operator=(const AnsweringLine&) = delete;
    ~AnsweringLine() override;

    void setHooks(AnswerHooks hooks) { hooks_ = std::move(hooks); }
    // Waits for the caller now. False with the reason in error; the line then has no carrier.
    bool answer(std::string& error);

    void service() override;
    pc::WaitHandle waitHandle() const override;
    bool takeByte(uint8_t& byte) override;
    void putByte(uint8_t byte) override;
    void drain() override;
    void setLineControl(uint32_t speedBps, uint8_t lineControl) override;
    void setModemControl(bool dtr, bool rts) override;
    bool paced() const override { return parsed_.options.paced; }
    void setRelaying(bool relaying) override;

private:
    enum class State : uint8_t { Ready, Answered, Failed };

    AnsweringLine(const LineValue& parsed, std::string portName, int fd, std::string ptyName);
    // The door uses the line: it answers, and a wait that fails goes to the hooks.
    void answerForUse();
    // The caller's levels as this line's own, after every call that may change them.
    void mirror();

    LineValue parsed_;
    std::string portName_;
    int fd_ = -1;  // the bound socket, or the pty's master, until the answer
    std::string ptyName_;
    State state_ = State::Ready;
    std::unique_ptr<pc::Line> caller_;
    AnswerHooks hooks_;
};

}  // namespace host
