// The 16550 register model. State moves on lazily at each access (advance), from the
// clock the machine passes in and the line's levels, once either has changed; updateIrq()
// recomputes IIR and the IRQ output after every change, as the data sheet's priority logic
// does.
#include "pc/uart16550.h"

#include <algorithm>

namespace pc {

using namespace uart_reg;

namespace {
constexpr uint64_t BITS_PER_CHARACTER = 10;  // start, 8 data, stop
}  // namespace

void Uart16550::attach(Line* line)
{
    line_ = line;
    current_ = false;
    lineControlNotified_ = false;
    sampleModemLines(false);
    updateIrq();
}

uint32_t Uart16550::speedBps() const
{
    return divisor() == 0 ? 0 : CLOCK_BPS / divisor();
}

uint64_t Uart16550::characterTimeUs() const
{
    // A divisor of 0 counts as 65536 on the 8250 family.
    uint64_t latch = divisor() == 0 ? 65536 : divisor();
    return (BITS_PER_CHARACTER * 1'000'000 * latch + CLOCK_BPS / 2) / CLOCK_BPS;
}

uint8_t Uart16550::read(uint8_t offset, uint64_t nowUs)
{
    advance(nowUs);
    uint8_t value = 0;
    switch (offset & 7) {
    case RBR_THR:
        if (lcr_ & LCR_DLAB) return dll_;
        value = rbr_;
        lsr_ &= static_cast<uint8_t>(~LSR_DATA_READY);
        moveOn(nowUs);  // a byte whose time has come may follow at once
        return value;
    case IER:
        return (lcr_ & LCR_DLAB) ? dlm_ : ier_;
    case IIR:
        value = fifoEnabled_ ? static_cast<uint8_t>(iir_ | IIR_FIFO_ENABLED) : iir_;
        // Reading IIR while it names THR empty clears that cause.
        if (iir_ == IIR_THR_EMPTY) {
            thrEmptyPending_ = false;
            updateIrq();
        }
        return value;
    case LCR:
        return lcr_;
    case MCR:
        return mcr_;
    case LSR:
        return lsr_;
    case MSR:
        value = msr_;
        if (value & MSR_DELTAS) {
            msr_ &= MSR_LINES;  // reading clears the delta bits
            updateIrq();
        }
        return value;
    default:
        return scr_;
    }
}

void Uart16550::write(uint8_t offset, uint8_t value, uint64_t nowUs)
{
    advance(nowUs);
    switch (offset & 7) {
    case RBR_THR:
        if (lcr_ & LCR_DLAB) {
            dll_ = value;
            current_ = false;  // the divisor gates and paces the receiver
        } else {
            transmit(value, nowUs);
        }
        break;
    case IER:
        if (lcr_ & LCR_DLAB) {
            dlm_ = value;
            current_ = false;
        } else {
            writeInterruptEnable(value);
        }
        break;
    case LCR:
        writeLineControl(value);
        break;
    case MCR:
        writeModemControl(value);
        break;
    case IIR:
        fifoEnabled_ = value & FCR_FIFO_ENABLE;
        break;
    case SCR:
        scr_ = value;
        break;
    default:
        break;  // LSR and MSR are read-only here
    }
    updateIrq();
}

void Uart16550::moveOn(uint64_t nowUs)
{
    current_ = line_ != nullptr;
    advancedUs_ = nowUs;
    if (line_) advancedLevelChanges_ = line_->levelChanges();
    sampleModemLines(true);
    if (!(lsr_ & LSR_THR_EMPTY) && nowUs >= transmitDoneUs_) {
        lsr_ |= LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY;
        thrEmptyPending_ = true;
    }
    // One byte per character time, and only into an empty RBR: a burst waits in the line
    // instead of overrunning. The bytes of a burst keep the line's rhythm, so a door that
    // read late catches up, by as much as a 16550's FIFO would have held. A UART nobody has
    // given a speed (the divisor latch still 0) receives nothing: the FOSSIL driver takes
    // that line's bytes itself, and none may be caught here on the way.
    if (!(lsr_ & LSR_DATA_READY) && line_ && divisor() != 0 && nowUs >= nextReceiveUs_) {
        uint8_t byte = 0;
        if (line_->hasByte() && line_->takeByte(byte)) {
            rbr_ = byte;
            lsr_ |= LSR_DATA_READY;
            const uint64_t characterUs = characterTimeUs();
            const uint64_t earliestUs = nowUs > FIFO_BYTES * characterUs ? nowUs - FIFO_BYTES * characterUs : 0;
            nextReceiveUs_ = std::max(nextReceiveUs_, earliestUs) + characterUs;
        } else {
            nextReceiveUs_ = nowUs;  // a quiet line: the next byte's time starts when it comes
        }
    }
    updateIrq();
}

uint64_t Uart16550::nextEventUs() const
{
    uint64_t next = UINT64_MAX;
    if (!(lsr_ & LSR_THR_EMPTY)) next = transmitDoneUs_;
    if (!(lsr_ & LSR_DATA_READY) && line_ && divisor() != 0 && line_->hasByte()) next = std::min(next, nextReceiveUs_);
    return next;
}

void Uart16550::sampleModemLines(bool reportDeltas)
{
    // DSR: the modem is on whenever a line is attached. RI: a connected caller never rings.
    uint8_t lines = 0;
    if (line_) {
        lines |= MSR_DSR;
        if (line_->carrier()) lines |= MSR_DCD;
        if (line_->clearToSend()) lines |= MSR_CTS;
    }
    uint8_t changed = static_cast<uint8_t>((msr_ ^ lines) & MSR_LINES);
    uint8_t deltas = static_cast<uint8_t>(msr_ & MSR_DELTAS);
    if (reportDeltas) {
        if (changed & MSR_CTS) deltas |= MSR_DELTA_CTS;
        if (changed & MSR_DSR) deltas |= MSR_DELTA_DSR;
        if (changed & MSR_DCD) deltas |= MSR_DELTA_DCD;
    }
    msr_ = static_cast<uint8_t>(lines | deltas);
}

void Uart16550::writeInterruptEnable(uint8_t value)
{
    uint8_t changed = static_cast<uint8_t>((ier_ ^ value) & IER_THR_EMPTY);
    ier_ = value & 0x0F;
    // Enabling the THRE interrupt while THR is empty raises it at once; disabling drops it.
    if (changed) thrEmptyPending_ = (ier_ & IER_THR_EMPTY) && (lsr_ & LSR_THR_EMPTY);
}

void Uart16550::writeLineControl(uint8_t value)
{
    lcr_ = value;
    // The line hears the frame once the divisor latch is closed again, and only changes.
    if (!line_ || (lcr_ & LCR_DLAB) || divisor() == 0) return;
    if (lineControlNotified_ && notifiedSpeedBps_ == speedBps() && notifiedLineControl_ == lcr_) return;
    lineControlNotified_ = true;
    notifiedSpeedBps_ = speedBps();
    notifiedLineControl_ = lcr_;
    line_->setLineControl(notifiedSpeedBps_, notifiedLineControl_);
}

void Uart16550::writeModemControl(uint8_t value)
{
    uint8_t changed = static_cast<uint8_t>((mcr_ ^ value) & (MCR_DTR | MCR_RTS));
    mcr_ = value & 0x1F;
    if (changed && line_) line_->setModemControl(mcr_ & MCR_DTR, mcr_ & MCR_RTS);
}

void Uart16550::transmit(uint8_t value, uint64_t nowUs)
{
    if (!line_) {
        thrEmptyPending_ = true;
        return;
    }
    line_->putByte(value);
    if (line_->paced()) {
        lsr_ &= static_cast<uint8_t>(~(LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY));
        transmitDoneUs_ = nowUs + characterTimeUs();
        thrEmptyPending_ = false;
    } else {
        // Writing THR clears the THRE cause; the byte leaves at once, so it is back at once.
        thrEmptyPending_ = true;
    }
    advance(nowUs);  // a line that hung up or filled as the byte reached it shows in MSR at once
}

}  // namespace pc
