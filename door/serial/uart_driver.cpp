// The interrupt-driven UART driver. The main flow changes a ring only with interrupts off;
// the handler runs with them off and serves one event per pass, scanning every open port
// again from port 1 until none has anything pending.
#include "door/serial/uart_driver.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "door/door.h"
#include "pc/uart16550.h"
#include "door/serial/interrupts_off.h"

using namespace pc::uart_reg;

namespace {

constexpr uint8_t IER_OPEN = IER_RECEIVED_DATA | IER_LINE_STATUS | IER_MODEM_STATUS;
constexpr uint8_t MCR_OPEN = MCR_DTR | MCR_RTS | MCR_OUT2;
constexpr uint8_t IIR_CAUSE = 0x07;  // a 16550 with its FIFO on adds bits 3, 6 and 7

constexpr uint16_t MASTER_COMMAND = 0x20;
constexpr uint16_t MASTER_MASK = 0x21;
constexpr uint16_t SLAVE_COMMAND = 0xA0;
constexpr uint16_t SLAVE_MASK = 0xA1;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
constexpr uint8_t CASCADE_IRQ = 2;
constexpr uint8_t IRQ_COUNT = 16;

constexpr int32_t MIN_SPEED_BPS = 300;
constexpr int32_t MAX_SPEED_BPS = 115200;

bool validPort(uint8_t port) { return port >= 1 && port <= UART_PORT_COUNT; }
UartPort& record(Door& door, uint8_t port) { return door.uart.ports[port - 1]; }
uint16_t baseOf(const Door& door, uint8_t port) { return door.port.driverBase[port - 1]; }
bool isOpen(Door& door, uint8_t port) { return validPort(port) && record(door, port).open; }

uint8_t vectorOf(uint8_t irq)
{
    return static_cast<uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

uint8_t readRegister(Door& door, uint8_t port, uint8_t offset)
{
    return door.pc.inb(static_cast<uint16_t>(baseOf(door, port) + offset));
}

void writeRegister(Door& door, uint8_t port, uint8_t offset, uint8_t value)
{
    door.pc.outb(static_cast<uint16_t>(baseOf(door, port) + offset), value);
}

// Reads whose only purpose is to clear what the UART has pending.
void discard(Door& door, uint8_t port, std::initializer_list<uint8_t> offsets)
{
    for (uint8_t offset : offsets) readRegister(door, port, offset);
}

void changeMaskBit(pc::Pc& pc, uint16_t maskPort, uint8_t bit, bool masked)
{
    uint8_t mask = pc.inb(maskPort);
    uint8_t line = static_cast<uint8_t>(1 << bit);
    pc.outb(maskPort, masked ? static_cast<uint8_t>(mask | line) : static_cast<uint8_t>(mask & ~line));
}

void endOfInterrupt(Door& door)
{
    door.pc.outb(MASTER_COMMAND, END_OF_INTERRUPT);
    if (door.uart.irqOnSlave) door.pc.outb(SLAVE_COMMAND, END_OF_INTERRUPT);
}

// --- Rings: equal indices mean empty or full, told apart by the status flags ---

uint16_t nextIndex(uint16_t index, uint16_t size)
{
    return index + 1 == size ? 0 : static_cast<uint16_t>(index + 1);
}

void storeByte(std::vector<uint8_t>& ring, uint16_t& write, uint16_t read, uint8_t& status, uint8_t fullFlag,
               uint8_t byte)
{
    write = nextIndex(write, static_cast<uint16_t>(ring.size()));
    ring[write] = byte;
    if (write == read) status |= fullFlag;
}

uint8_t takeByte(const std::vector<uint8_t>& ring, uint16_t& read, uint16_t write, uint8_t& status,
                 uint8_t fullFlag, uint8_t emptyFlag)
{
    read = nextIndex(read, static_cast<uint16_t>(ring.size()));
    uint8_t byte = ring[read];
    status &= static_cast<uint8_t>(~fullFlag);
    if (read == write) status |= emptyFlag;
    return byte;
}

void purgeRings(Door& door, uint8_t port, UartRings which)
{
    UartPort& p = record(door, port);
    if (which != UartRings::Transmit) {
        p.rxWrite = p.rxRead = 0;
        p.status = static_cast<uint8_t>((p.status | uart_status::RX_EMPTY) & ~uart_status::RX_FULL);
        discard(door, port, {MSR, LSR, RBR_THR, IIR});
    }
    if (which != UartRings::Receive) {
        p.txWrite = p.txRead = 0;
        p.status = static_cast<uint8_t>((p.status | uart_status::TX_EMPTY) & ~uart_status::TX_FULL);
        discard(door, port, {IIR, MSR, LSR});
    }
}

// --- The interrupt handler ---

// Switching the THRE interrupt off and on again makes the UART raise it anew if THR is empty.
void rearmTransmitter(Door& door, uint8_t port)
{
    uint8_t ier = readRegister(door, port, IER);
    writeRegister(door, port, IER, static_cast<uint8_t>(ier & ~IER_THR_EMPTY));
    writeRegister(door, port, IER, ier);
}

// The THRE interrupt stays on exactly while there is something to send.
void serveModemStatus(Door& door, uint8_t port)
{
    readRegister(door, port, MSR);
    uint8_t ier = readRegister(door, port, IER);
    bool sending = !(record(door, port).status & uart_status::TX_EMPTY);
    writeRegister(door, port, IER,
                  sending ? static_cast<uint8_t>(ier | IER_THR_EMPTY) : static_cast<uint8_t>(ier & ~IER_THR_EMPTY));
}

void serveEvent(Door& door, uint8_t port, uint8_t cause)
{
    UartPort& p = record(door, port);
    switch (cause) {
    case IIR_LINE_STATUS:
        readRegister(door, port, LSR);
        rearmTransmitter(door, port);
        break;
    case IIR_RECEIVED_DATA: {
        uint8_t byte = readRegister(door, port, RBR_THR);
        p.status &= static_cast<uint8_t>(~uart_status::RX_EMPTY);
        if (!(p.status & uart_status::RX_FULL)) storeByte(p.rxRing, p.rxWrite, p.rxRead, p.status, uart_status::RX_FULL, byte);
        rearmTransmitter(door, port);
        break;
    }
    case IIR_THR_EMPTY:
        if (!(p.status & uart_status::TX_EMPTY)) {
            uint8_t byte = takeByte(p.txRing, p.txRead, p.txWrite, p.status, uart_status::TX_FULL, uart_status::TX_EMPTY);
            writeRegister(door, port, RBR_THR, byte);
        }
        p.status &= static_cast<uint8_t>(~uart_status::TX_FULL);
        serveModemStatus(door, port);
        break;
    default:
        serveModemStatus(door, port);
        break;
    }
}

void uartInterrupt(void* context, pc::Registers&)
{
    Door& door = *static_cast<Door*>(context);
    uint8_t port = 1;
    while (port <= UART_PORT_COUNT) {
        if (record(door, port).open) {
            uint8_t iir = readRegister(door, port, IIR);
            if (!(iir & IIR_NONE)) {
                serveEvent(door, port, iir & IIR_CAUSE);
                port = 1;
                continue;
            }
        }
        ++port;
    }
    endOfInterrupt(door);
}

pc::FarPointer handlerOf(Door& door)
{
    return pc::FarPointer{&uartInterrupt, &door};
}

void hookIrq(Door& door, uint8_t irq)
{
    pc::Pc& pc = door.pc;
    uint8_t vector = vectorOf(irq);
    // A vector that is already ours stays saved as it was before the first hook.
    pc::FarPointer current = pc.dosGetVector(vector);
    if (current != handlerOf(door)) door.uart.savedVector[irq] = current;
    pc.dosSetVector(vector, handlerOf(door));
    if (irq < 8) {
        changeMaskBit(pc, MASTER_MASK, irq, false);
    } else {
        changeMaskBit(pc, MASTER_MASK, CASCADE_IRQ, false);
        changeMaskBit(pc, SLAVE_MASK, static_cast<uint8_t>(irq - 8), false);
    }
}

void unhookIrq(Door& door, uint8_t irq)
{
    pc::Pc& pc = door.pc;
    if (irq < 8)
        changeMaskBit(pc, MASTER_MASK, irq, true);
    else
        changeMaskBit(pc, SLAVE_MASK, static_cast<uint8_t>(irq - 8), true);
    pc.dosSetVector(vectorOf(irq), door.uart.savedVector[irq]);
}

bool irqInUse(const Door& door, uint8_t irq)
{
    return std::any_of(door.uart.ports.begin(), door.uart.ports.end(),
                       [irq](const UartPort& p) { return p.open && p.irq == irq; });
}

// 115200 / speed, halves rounded up.
uint16_t divisorFor(int32_t speedBps)
{
    int32_t speed = std::clamp(speedBps, MIN_SPEED_BPS, MAX_SPEED_BPS);
    return static_cast<uint16_t>((2 * MAX_SPEED_BPS + speed) / (2 * speed));
}

uint8_t lineControlFor(uint8_t dataBits, char parity, uint8_t stopBits)
{
    uint8_t lcr = (dataBits >= 5 && dataBits <= 8) ? static_cast<uint8_t>(dataBits - 5) : 3;
    if (stopBits == 2) lcr |= 0x04;
    switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'O': return lcr | 0x08;
    case 'E': return lcr | 0x18;
    case 'M': return lcr | 0x28;
    case 'S': return lcr | 0x38;
    default: return lcr;
    }
}

}  // namespace

void uartInitialise(Door& door)
{
    door.uart = UartDriverState{};
}

bool uartOpen(Door& door, uint8_t port, uint16_t rxSize, uint16_t txSize)
{
    door.uart.irqOnSlave = false;
    if (!validPort(port) || record(door, port).open) return false;
    // An IRQ beyond the two controllers has no vector of its own, and an empty ring has no
    // room to keep a byte.
    uint8_t irq = door.port.driverIrq[port - 1];
    if (irq >= IRQ_COUNT || rxSize == 0 || txSize == 0) return false;

    InterruptsOff off(door.pc);
    door.uart.savedIer = readRegister(door, port, IER);
    writeRegister(door, port, IER, IER_OPEN);
    discard(door, port, {MSR, LSR, RBR_THR, IIR});
    door.uart.irqOnSlave = irq > 7;
    hookIrq(door, irq);
    writeRegister(door, port, MCR, MCR_OPEN);

    UartPort& p = record(door, port);
    p.irq = irq;
    p.rxSize = rxSize;
    p.txSize = txSize;
    p.rxRing.assign(rxSize, 0);
    p.txRing.assign(txSize, 0);
    p.open = true;
    return true;
}

void uartSetLine(Door& door, uint8_t port, int32_t speedBps, uint8_t dataBits, char parity, uint8_t stopBits)
{
    if (!isOpen(door, port)) return;
    {
        InterruptsOff off(door.pc);
        uint16_t divisor = divisorFor(speedBps);
        discard(door, port, {LSR, RBR_THR});
        writeRegister(door, port, LCR, lineControlFor(dataBits, parity, stopBits));
        writeRegister(door, port, LCR, static_cast<uint8_t>(readRegister(door, port, LCR) | LCR_DLAB));
        writeRegister(door, port, RBR_THR, static_cast<uint8_t>(divisor & 0xFF));
        writeRegister(door, port, IER, static_cast<uint8_t>(divisor >> 8));
        writeRegister(door, port, LCR, static_cast<uint8_t>(readRegister(door, port, LCR) & ~LCR_DLAB));
        discard(door, port, {MSR, LSR, RBR_THR, IIR});
        writeRegister(door, port, MCR, MCR_OPEN);
        purgeRings(door, port, UartRings::Both);
    }
    // The purge ends with interrupts on again; the end of interrupt follows with them on, so
    // an interrupt that waited meanwhile is taken before it.
    endOfInterrupt(door);
}

void uartClose(Door& door, uint8_t port)
{
    if (!isOpen(door, port)) return;
    InterruptsOff off(door.pc);
    writeRegister(door, port, IER, door.uart.savedIer);
    UartPort& p = record(door, port);
    p.open = false;
    if (!irqInUse(door, p.irq)) unhookIrq(door, p.irq);
    discard(door, port, {MSR, LSR, RBR_THR, IIR});
    // MCR stays as it is: DTR, RTS and OUT2 remain raised.
    p.rxRing = std::vector<uint8_t>();
    p.txRing = std::vector<uint8_t>();
}

void uartCloseAll(Door& door)
{
    for (uint8_t port = 1; port <= UART_PORT_COUNT; ++port) uartClose(door, port);
}

void uartSendWithWait(Door& door, uint8_t port, uint8_t byte)
{
    if (!isOpen(door, port)) return;
    UartPort& p = record(door, port);
    door.pc.sti();
    while (p.status & uart_status::TX_FULL) door.pc.pause();

    InterruptsOff off(door.pc);
    storeByte(p.txRing, p.txWrite, p.txRead, p.status, uart_status::TX_FULL, byte);
    p.status &= static_cast<uint8_t>(~uart_status::TX_EMPTY);
    // Enabling THRE while THR is empty raises the interrupt at once: that starts sending.
    writeRegister(door, port, IER, static_cast<uint8_t>(readRegister(door, port, IER) | IER_THR_EMPTY));
}

uint8_t uartTakeByte(Door& door, uint8_t port)
{
    if (!isOpen(door, port)) return 0;
    UartPort& p = record(door, port);
    InterruptsOff off(door.pc);
    if (p.status & uart_status::RX_EMPTY) return 0;
    return takeByte(p.rxRing, p.rxRead, p.rxWrite, p.status, uart_status::RX_FULL, uart_status::RX_EMPTY);
}

uint16_t uartRxFreeSpace(Door& door, uint8_t port)
{
    if (!isOpen(door, port)) return 0;
    const UartPort& p = record(door, port);
    if (p.status & uart_status::RX_EMPTY) return p.rxSize;
    if (p.status & uart_status::RX_FULL) return 0;
    uint16_t used = static_cast<uint16_t>((p.rxWrite + p.rxSize - p.rxRead) % p.rxSize);
    return static_cast<uint16_t>(p.rxSize - used);
}

void uartPurge(Door& door, uint8_t port, UartRings which)
{
    if (!isOpen(door, port)) return;
    InterruptsOff off(door.pc);
    purgeRings(door, port, which);
}

void uartDrain(Door& door, uint8_t port)
{
    if (!isOpen(door, port)) return;
    const UartPort& p = record(door, port);
    door.pc.sti();
    while (!(p.status & uart_status::TX_EMPTY) || (readRegister(door, port, IER) & IER_THR_EMPTY)) door.pc.pause();
}

bool uartCtsLow(Door& door, uint8_t port)
{
    return validPort(port) && !(readRegister(door, port, MSR) & MSR_CTS);
}

bool uartTransmitterBusy(Door& door, uint8_t port)
{
    return validPort(port) && !(readRegister(door, port, LSR) & LSR_THR_EMPTY);
}

bool uartCarrier(Door& door, uint8_t port)
{
    return validPort(port) && (readRegister(door, port, MSR) & MSR_DCD);
}
