// The FOSSIL driver: functions 00h-0Ah of the FOSSIL standard, straight on the lines, with
// no UART between (the driver's own buffers are the line's buffers).
#include "pc/fossil.h"

#include "pc/pc.h"

namespace pc {

namespace {

// Speeds of the code in AL bits 5-7 (FOSSIL function 00h).
constexpr uint32_t SPEED_OF_CODE[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

Line* lineOfPort(Pc& pc, uint16_t port)
{
    return port < 4 ? pc.line(port + 1) : nullptr;
}

uint16_t status(const Line& line)
{
    uint16_t word = fossil::STATUS_ALWAYS;
    // A line whose output is full holds the sender with CTS low: no room in the buffer, and
    // it is not empty either.
    if (line.clearToSend()) word |= fossil::STATUS_THR_EMPTY | fossil::STATUS_TSR_EMPTY;
    if (line.hasByte()) word |= fossil::STATUS_DATA_READY;
    if (line.carrier()) word |= fossil::STATUS_CARRIER;
    return word;
}

// AL bits 0-4 as a line control value: length and stop bits match the UART's LCR; parity
// 01 is odd, 11 even, anything else none.
uint8_t lineControlOf(uint8_t al)
{
    uint8_t lcr = al & 0x07;
    uint8_t parity = (al >> 3) & 0x03;
    if (parity == 1) lcr |= 0x08;
    if (parity == 3) lcr |= 0x18;
    return lcr;
}

void fossilInterrupt(void* context, Registers& regs)
{
    Pc& pc = *static_cast<Pc*>(context);
    Line* line = lineOfPort(pc, regs.dx);
    uint8_t function = regs.ah();
    if (function == fossil::TIMER_TICK) {
        // The timer tick: INT 1Ch, 18.2 ticks a second, 55 ms each.
        regs.ax = 0x121C;
        regs.dx = 55;
        return;
    }
    if (!line) {
        // A port without a line is no port: nothing ready, no signature.
        if (function == fossil::STATUS || function == fossil::SET_SPEED || function == fossil::TRANSMIT)
            regs.ax = 0;
        return;
    }
    // The door calls a port only when it has a caller there, and de-initialises it to let go.
    pc.setFossilServing(regs.dx + 1, function != fossil::DEINITIALISE);
    uint8_t byte = 0;
    switch (function) {
    case fossil::SET_SPEED:
        line->setLineControl(SPEED_OF_CODE[regs.al() >> 5], lineControlOf(regs.al()));
        regs.ax = status(*line);
        break;
    case fossil::TRANSMIT:
        // With wait: a line whose output is full takes the byte once the caller reads.
        while (!line->clearToSend() && line->carrier()) pc.idle();
        line->putByte(regs.al());
        regs.ax = status(*line);
        break;
    case fossil::RECEIVE:
        // Waits for a byte; a caller who has gone will send none, so that ends the wait too.
        while (!line->hasByte() && line->carrier()) pc.idle();
        line->takeByte(byte);
        regs.ax = byte;
        break;
    case fossil::STATUS:
        regs.ax = status(*line);
        break;
    case fossil::INITIALISE:
        line->setModemControl(true, true);
        regs.ax = fossil::SIGNATURE;
        regs.setBh(fossil::REVISION);
        regs.setBl(fossil::PURGE_INPUT);  // the highest function served
        break;
    case fossil::SET_DTR:
        line->setModemControl(regs.al() & 1, true);
        break;
    case fossil::FLUSH_OUTPUT:
        line->drain();
        break;
    case fossil::PURGE_INPUT:
        while (line->takeByte(byte)) {
        }
        break;
    default:
        // De-initialise leaves DTR as it is; purge output has nothing to purge, as bytes
        // go to the line as they are sent.
        break;
    }
}

}  // namespace

void installFossil(Pc& pc)
{
    pc.setVector(0x14, FarPointer{&fossilInterrupt, &pc});
}

}  // namespace pc
