// A 16550 UART whose far side is a Line. It receives one byte at a time; FCR only switches
// the FIFO-enabled bits of IIR, as a 16550 with a trigger level of 1 reports them.
#pragma once

#include <cstdint>

#include "pc/attachments.h"

namespace pc {

// Register offsets from the base address and the bits the model gives meaning to.
namespace uart_reg {
inline constexpr uint8_t RBR_THR = 0;  // DLL while DLAB is set
inline constexpr uint8_t IER = 1;      // DLM while DLAB is set
inline constexpr uint8_t IIR = 2;      // FCR on write
inline constexpr uint8_t LCR = 3;
inline constexpr uint8_t MCR = 4;
inline constexpr uint8_t LSR = 5;
inline constexpr uint8_t MSR = 6;
inline constexpr uint8_t SCR = 7;

inline constexpr uint8_t IER_RECEIVED_DATA = 0x01;
inline constexpr uint8_t IER_THR_EMPTY = 0x02;
inline constexpr uint8_t IER_LINE_STATUS = 0x04;
inline constexpr uint8_t IER_MODEM_STATUS = 0x08;

inline constexpr uint8_t IIR_NONE = 0x01;
inline constexpr uint8_t IIR_LINE_STATUS = 0x06;
inline constexpr uint8_t IIR_RECEIVED_DATA = 0x04;
inline constexpr uint8_t IIR_THR_EMPTY = 0x02;
inline constexpr uint8_t IIR_MODEM_STATUS = 0x00;
inline constexpr uint8_t IIR_FIFO_ENABLED = 0xC0;

inline constexpr uint8_t FCR_FIFO_ENABLE = 0x01;

inline constexpr uint8_t LCR_DLAB = 0x80;

inline constexpr uint8_t MCR_DTR = 0x01;
inline constexpr uint8_t MCR_RTS = 0x02;
inline constexpr uint8_t MCR_OUT2 = 0x08;

inline constexpr uint8_t LSR_DATA_READY = 0x01;
inline constexpr uint8_t LSR_THR_EMPTY = 0x20;
inline constexpr uint8_t LSR_TRANSMITTER_EMPTY = 0x40;

inline constexpr uint8_t MSR_DELTA_CTS = 0x01;
inline constexpr uint8_t MSR_DELTA_DSR = 0x02;
inline constexpr uint8_t MSR_TRAILING_RI = 0x04;
inline constexpr uint8_t MSR_DELTA_DCD = 0x08;
inline constexpr uint8_t MSR_CTS = 0x10;
inline constexpr uint8_t MSR_DSR = 0x20;
inline constexpr uint8_t MSR_RI = 0x40;
inline constexpr uint8_t MSR_DCD = 0x80;
}  // namespace uart_reg

class Uart16550 {
public:
    static constexpr uint32_t CLOCK_BPS = 115200;  // 1.8432 MHz / 16

    // Takes the line's modem lines as they are now, without delta bits: the modem was on
    // before the machine started.
    void attach(Line* line);
    Line* line() const { return line_; }

    // Register access at base + offset (0..7); nowUs paces the receiver.
    uint8_t read(uint8_t offset, uint64_t nowUs);
    void write(uint8_t offset, uint8_t value, uint64_t nowUs);
    // Lets received bytes waiting in the line enter RBR as the character time allows.
    void advance(uint64_t nowUs);
    // The interrupt output as the 8259 sees it (gated by MCR OUT2).
    bool irqLine() const;
    // When the next waiting byte may enter RBR or a paced THR empties; UINT64_MAX when
    // nothing is due.
    uint64_t nextEventUs() const;

    // The programmed speed, from the divisor latch.
    uint32_t speedBps() const;
    // A driver has the port open: it enabled an interrupt and raised OUT2, as a DOS driver's
    // open does; its close puts IER back as it found it (0 since power-on). DTR tells nothing:
    // a close leaves it raised.
    bool openByDriver() const { return ier_ != 0 && (mcr_ & uart_reg::MCR_OUT2) != 0; }

private:
    uint16_t divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
    uint64_t characterTimeUs() const;
    void sampleModemLines(bool reportDeltas);
    void writeLineControl(uint8_t value);
    void writeModemControl(uint8_t value);
    void writeInterruptEnable(uint8_t value);
    void transmit(uint8_t value, uint64_t nowUs);
    void updateIrq();

    Line* line_ = nullptr;

    uint8_t rbr_ = 0;
    uint8_t ier_ = 0;
    uint8_t iir_ = uart_reg::IIR_NONE;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t lsr_ = uart_reg::LSR_THR_EMPTY | uart_reg::LSR_TRANSMITTER_EMPTY;
    uint8_t msr_ = 0;
    uint8_t scr_ = 0;
    bool fifoEnabled_ = false;
    uint8_t dll_ = 0;
    uint8_t dlm_ = 0;

    // Causes latched until the data sheet's clearing access.
    bool thrEmptyPending_ = false;

    static constexpr uint64_t FIFO_BYTES = 16;
    uint64_t nextReceiveUs_ = 0;      // a waiting byte may enter RBR from then on
    uint64_t transmitDoneUs_ = 0;     // a paced THR empties then
    uint32_t notifiedSpeedBps_ = 0;   // what the line was last told, so it hears only changes
    uint8_t notifiedLineControl_ = 0;
    bool lineControlNotified_ = false;
};

}  // namespace pc
