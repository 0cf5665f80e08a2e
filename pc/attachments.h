// The seam between the emulated PC and the world outside it: eight interfaces (Clock, Line,
// LineOpener, View, ProgramConsole, ProcessRunner, CallWatch, PageTimes). These are the only
// virtual classes of the project: host/ implements them on Linux, tests attach fakes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct VideoState;
class Keyboard;

// Something the machine can sleep on while it idles: a host descriptor (fd < 0: none).
struct WaitHandle {
    int fd = -1;
    bool wantWrite = false;
    bool wantRead = true;  // false while the attachment takes no input (its buffer is full)
    // Set by the wait: the descriptor was ready, or the wait cannot tell (a signal ended it).
    bool ready = false;
    // A service is due this long from now even if the descriptor stays quiet (0: none): a
    // line holds the start of a key sequence only until the caller's pause.
    uint64_t dueUs = 0;
    // A wait on this handle tells whether input came.
    bool watchesInput() const { return fd >= 0 && wantRead; }
};

struct LocalTime {
    uint16_t year = 1980;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t dayOfWeek = 0;  // 0 = Sunday, as INT 21h 2Ah reports it
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t hundredths = 0;
};

// A wait's timeout when nothing is due: it ends only for a handle or a signal.
inline constexpr uint64_t NO_TIMEOUT = UINT64_MAX;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual uint64_t nowUs() = 0;
    virtual LocalTime localTime() = 0;
    // Sleeps until a handle is ready, timeoutUs has passed (NO_TIMEOUT: never) or a signal
    // arrives, and marks the handles that were ready; a virtual clock just advances and marks
    // them all.
    virtual void waitForEvents(std::span<WaitHandle> handles, uint64_t timeoutUs) = 0;
};

// The far side of a UART or of the FOSSIL driver: the caller.
class Line {
public:
    virtual ~Line() = default;
    // Moves bytes between the host and the line's buffers without blocking.
    virtual void service() = 0;
    virtual WaitHandle waitHandle() const = 0;
    // The carrier, CTS and a waiting byte are what the UART samples of the line at every
    // register access: the line keeps them current whenever they may change, so that a
    // sample costs no call, and counts their changes, so that the UART can tell at a glance
    // that it has seen them all.
    uint32_t levelChanges() const { return levelChanges_; }

    // A byte the caller sent, already read from the host and freed of any line protocol.
    bool hasByte() const { return levels_.byteWaiting; }
    virtual bool takeByte(uint8_t& byte) = 0;
    // Queues a byte for the caller; written at the next service, or at once when the buffer is full.
    virtual void putByte(uint8_t byte) = 0;
    // Writes everything queued, waiting for the host if need be (the end of the program).
    virtual void drain() = 0;
    // The next service only sends: the machine's wait on the line's descriptor tells, or has
    // told, whether there is input, and a look that finds none would cost a system call.
    void skipNextRead() { skipNextRead_ = true; }
    bool carrier() const { return levels_.carrier; }
    // Low also while the line's output is full: the sender holds, as with a modem's CTS.
    bool clearToSend() const { return levels_.clearToSend; }
    // From the UART's divisor latch and line control register.
    virtual void setLineControl(uint32_t speedBps, uint8_t lineControl) = 0;
    virtual void setModemControl(bool dtr, bool rts) = 0;
    // Output at the programmed speed rather than at once.
    virtual bool paced() const = 0;
    // While a program's bytes are relayed, the line translates nothing of the door's (no
    // code page, no DEL as Backspace); the line protocol itself still applies.
    virtual void setRelaying(bool relaying) = 0;

protected:
    // Whether this service may skip its look for input; each service asks once.
    bool takeSkipRead()
    {
        const bool skip = skipNextRead_;
        skipNextRead_ = false;
        return skip;
    }
    void setLevels(bool carrier, bool clearToSend, bool byteWaiting)
    {
        const Levels levels{carrier, clearToSend, byteWaiting};
        if (levels == levels_) return;
        levels_ = levels;
        ++levelChanges_;
    }

private:
    struct Levels {
        bool carrier = true;
        bool clearToSend = true;
        bool byteWaiting = false;
        bool operator==(const Levels&) const = default;
    };
    Levels levels_;
    uint32_t levelChanges_ = 0;
    bool skipNextRead_ = false;
};

// Opens a line the door names only as it starts: the caller's descriptor that a BBS hands
// over and writes in its drop file (DOOR32.SYS).
class LineOpener {
public:
    virtual ~LineOpener() = default;
    // The line on the inherited descriptor fd for COM port com, with telnet or raw; kept by
    // the opener. nullptr with one line why.
    virtual Line* openInherited(int com, int fd, bool telnet, std::string& error) = 0;
};

// The sysop's side of the local console: shows video memory, turns keys into PC key codes,
// sounds the speaker. present and readKeys run from the machine's service, which any inb,
// outb or BIOS call may reach; they may throw ProgramEnd (the host's watch on the signals
// does, at a signal), so any port access of the door can end the program there.
class View {
public:
    virtual ~View() = default;
    // Draws what changed; scrollLock is the shift-flags bit, shown on the view's own row. May
    // throw ProgramEnd.
    virtual void present(const VideoState& video, bool scrollLock) = 0;
    // Moves waiting keys into the keyboard buffer (while it has room); may toggle Scroll Lock.
    // May throw ProgramEnd.
    virtual void readKeys(Keyboard& keyboard) = 0;
    virtual WaitHandle waitHandle() const = 0;
    // Somebody sees the screen now: a terminal, or a console attached. A screen nobody sees
    // needs no clock on it kept to the second.
    virtual bool watched() const { return true; }
    virtual void tone(uint16_t hz) = 0;  // 0 = silence
    // Around a child that uses the sysop's terminal (the shell).
    virtual void stepAside() = 0;
    virtual void comeBack() = 0;
    // Puts the terminal back as it was found; safe to call more than once.
    virtual void restore() = 0;
};

// How a program that the machine ran has ended, for INT 21h 4Dh.
struct ProgramResult {
    uint16_t error = 0;    // the DOS error why it did not run; 0 when it ran
    uint8_t exitCode = 0;  // its exit code
    bool stopped = false;  // ended by a signal, as a DOS program by Ctrl-Break
};

// Where a running program's console output goes: the machine shows it on the local screen.
class ProgramConsole {
public:
    virtual ~ProgramConsole() = default;
    // Text in code page 437 with CR LF line ends, as a DOS program writes it.
    virtual void write(std::string_view text) = 0;
};

// Child programs: the upload program and the sysop's shell. Each ends early, its process
// group stopped, when the caller's carrier is lost or the machine is asked to end.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs the program with its arguments and the caller's line relayed to its stdin and
    // stdout until it ends; its diagnostic output (stderr) goes to console, never to the caller.
    virtual ProgramResult run(const std::string& program, const std::vector<std::string>& args, Line* relay,
                              ProgramConsole& console) = 0;
    // Runs the sysop's shell on the sysop's terminal while the caller's line is watched.
    virtual ProgramResult runShell(Line* caller) = 0;
};

// What the door tells the sysop's side about its call, so that a sysop at another terminal
// can find the door and hear its page. Texts in code page 437.
// A page that ends unanswered says how: nobody came or the sysop declined (missed), or the
// caller's key ended it (called off). Unanswered: the caller is told so (QUENDRIX_UNANSWERED);
// MessageLeft: the caller has left a message for the sysop.
enum class CallState : uint8_t {
    WaitingForName,
    WaitingForReason,
    Paging,
    InChat,
    PageMissed,
    PageCalledOff,
    Unanswered,
    MessageLeft
};

struct CallReport {
    uint16_t node = 0;
    std::string caller;
    CallState state = CallState::WaitingForReason;
    std::string reason;   // the page's reason, once given
    std::string message;  // MessageLeft: the message's lines, joined by "\n"
};

// The sysop's word to a paging caller short of the chat; a decline ends the page unanswered.
// The text is code page 437, as the sysop's side made it.
struct SysopReply {
    std::string text;
    bool decline = false;
};

class CallWatch {
public:
    virtual ~CallWatch() = default;
    virtual void callChanged(const CallReport& report) = 0;
    // The sysop's latest reply to the page, taken once; false when none came.
    virtual bool takeReply(SysopReply& reply)
    {
        (void)reply;
        return false;
    }
};

// The minute (of the door's clock) of each caller's last page, kept from one run to the next.
class PageTimes {
public:
    virtual ~PageTimes() = default;
    // False when none is kept for the caller, or none can be read.
    virtual bool lastPage(std::string_view caller, int64_t& minute) = 0;
    // False with one line why when it cannot be kept.
    virtual bool notePage(std::string_view caller, int64_t minute, std::string& error) = 0;
};

}  // namespace pc
