// A line on Linux descriptors: every kind of QUENDRIX_COMn ends up as one of these. Output is
// buffered and written in few system calls (when the buffer fills, at service, at drain);
// input is read at service into a buffer the UART takes from. Carrier is "the peer is still
// there": end of file, a read or write error, POLLHUP, a SIGHUP that is not the console
// terminal's hang-up and a write that makes no progress for the stall limit drop it for good.
// No write waits: a full output buffer holds the sender as a modem does, with CTS low, and the
// line reads nothing more until it drains.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/lines/serial_line.h"
#include "host/lines/telnet.h"
#include "host/lines/terminal_keys.h"
#include "common/tty_mode.h"
#include "common/utf8_codec.h"
#include "pc/attachments.h"

namespace host {

struct LineOptions {
    bool telnet = false;
    bool utf8 = false;
    bool autoCharset = false;  // finds out at the opening whether the caller's terminal is UTF-8
    bool keepDel = false;      // the caller's DEL stays DEL rather than reaching the door as Backspace
    bool keepKeys = false;     // the terminal's key sequences stay bytes rather than reaching the door as nothing
    bool paced = false;
    // A write to the caller that makes no progress this long counts as carrier loss.
    uint32_t stallLimitS = 60;
};

// Where the line reads and writes.
struct LineEnds {
    int inFd = -1;
    int outFd = -1;
    bool owned = false;     // opened for the line, closed with it
    bool borrowed = false;  // the BBS's (stdio, fd:N): its mode is changed for the run only
    bool modem = false;     // a serial device: frame and modem lines through termios
};

class FdLine final : public pc::Line {
public:
    // Past this much unsent output CTS is low and the line stops reading.
    static constexpr size_t OUTPUT_BUFFER_BYTES = 16 * 1024;
    // Past this much unread input the line stops reading, and the peer waits in the kernel.
    static constexpr size_t INPUT_BUFFER_BYTES = 64 * 1024;

    // How long the opening waits for the terminal's answer to the cursor position request.
    static constexpr int CHARSET_ANSWER_MS = 500;
    // How long the start of a key sequence waits for its rest: a terminal sends a key's
    // sequence in one write, and the Esc key alone must not wait long.
    static constexpr uint64_t KEY_PAUSE_MS = 100;

    // A telnet line sends its opening at once; with autoCharset the terminal is then asked.
    FdLine(LineEnds ends, LineOptions options);
    ~FdLine() override;
    FdLine(const FdLine&) = delete;
    FdLine& operator=(const FdLine&) = delete;

    void service() override;
    // The descriptor to wake on; none once carrier is gone, as a hung-up descriptor would
    // wake the machine at once for ever.
    pc::WaitHandle waitHandle() const override;
    bool takeByte(uint8_t& byte) override;
    void putByte(uint8_t byte) override;
    // The end of the program: writes everything while the peer is there, then gives a
    // borrowed terminal back its mode.
    void drain() override;
    void setLineControl(uint32_t speedBps, uint8_t lineControl) override;
    void setModemControl(bool dtr, bool rts) override;
    bool paced() const override { return options_.paced; }
    void setRelaying(bool relaying) override;
    // The translation in use: the option's, or what the opening found out.
    bool utf8() const { return options_.utf8; }

private:
    size_t pendingOutput() const { return out_.size() - outStart_; }
    // After every change of the buffers, the carrier or the modem lines.
    void updateLevels();
    void flush();
    void noteStall(bool progress);
    uint64_t stallLimitMs() const;
    void detectCharset();
    void readInput();
    void decode(std::span<const uint8_t> received);
    void deliver(std::span<const uint8_t> bytes);
    void store(std::span<const uint8_t> bytes);
    void releaseKeys();
    void dropCarrier();
    void loseOutput();

    LineEnds ends_;
    LineOptions options_;
    bool outIsSocket_ = false;
    std::unique_ptr<TtyMode> inMode_;
    std::unique_ptr<TtyMode> outMode_;
    TelnetState telnet_;
    Utf8Decoder utf8_;
    std::string out_;  // bytes as they go on the wire, from outStart_
    size_t outStart_ = 0;
    std::string in_;  // the caller's bytes, freed of the line protocol, from inStart_
    size_t inStart_ = 0;
    std::string decoded_;  // telnet's data on its way to the key filter
    TerminalKeys keys_;
    std::string keyless_;          // the key filter's data on its way to the UTF-8 decoder
    uint64_t keysHeldUntilMs_ = 0;  // the start of a key sequence is held until then; 0: none
    bool detecting_ = false;  // the opening waits for the terminal's answer
    std::string probe_;       // what came meanwhile: the answer and any keys typed
    bool relaying_ = false;
    uint64_t stalledSinceMs_ = 0;  // when a write last failed to make progress; 0 while it does
    bool draining_ = false;        // the program's end: a stall is given up sooner
    bool carrier_ = true;
    bool outputLost_ = false;  // a write failed: nobody is there to send to
    ModemStatus modemStatus_;
    bool modemLines_ = false;        // a serial device with DCD and CTS to read
    bool modemChangesSeen_ = false;  // its driver hangs the line up at a DCD drop
    uint32_t hangups_ = 0;
};

}  // namespace host
