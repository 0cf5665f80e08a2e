// The port layer: routes each operation to the FOSSIL or the internal driver.
#include "door/serial/port.h"

#include "door/door.h"
#include "door/serial/fossil.h"
#include "door/serial/uart_driver.h"

namespace {

bool usesFossil(const Door& door)
{
    return door.port.driverInUse == PortDriver::Fossil;
}

// The caller's line is full: CTS low (internal driver), no room in the FOSSIL driver's
// output buffer.
bool lineFull(Door& door)
{
    if (usesFossil(door)) return !fossilRoomToSend(door);
    return uartCtsLow(door, door.port.openedPort);
}

// Waits while the line holds the byte back, as long as the carrier stays. No time limit: a
// caller who stops reading counts as gone once the line's writes stall, and meanwhile every
// pass lets the sysop's hot keys and the time limit act as in a key wait. A paced line's
// holding register is only ever a character time away from empty.
bool waitForRoom(Door& door)
{
    for (;;) {
        const bool full = lineFull(door);
        if (!full && (usesFossil(door) || !uartTransmitterBusy(door, door.port.openedPort))) return true;
        if (!portCarrier(door)) return false;
        if (full) door.sendWaitHook(door);
        door.pc.pause();
    }
}

}  // namespace

void portInitialise(Door& door)
{
    door.port.driverInUse = PortDriver::Internal;
    door.port.openedPort = 1;
    door.port.rxBufferSize = 2048;
    door.port.txBufferSize = 2048;
}

void portSelectFossil(Door& door)
{
    door.port.driverInUse = PortDriver::Fossil;
}

void portSelectInternal(Door& door)
{
    door.port.driverInUse = PortDriver::Internal;
}

void portGetDefaultAddresses(Door&, std::array<uint16_t, 4>& base, std::array<uint8_t, 4>& irq)
{
    base = DEFAULT_UART_BASE;
    irq = DEFAULT_UART_IRQ;
}

void portSetAddresses(Door& door, const std::array<uint16_t, 4>& base, const std::array<uint8_t, 4>& irq)
{
    door.port.driverBase = base;
    door.port.driverIrq = irq;
}

void portOpen(Door& door, uint8_t port)
{
    door.port.openedPort = port;
    if (usesFossil(door)) {
        door.port.fossilPort = static_cast<uint16_t>(port - 1);
        if (door.port.fossilPreopened) {
            // The BBS set the driver up and keeps it: no initialisation.
            fossilPurgeOutput(door);
            fossilPurgeInput(door);
            door.port.lastOpenOk = true;
        } else {
            fossilDeinit(door);
            door.port.lastOpenOk = fossilInit(door);
        }
        return;
    }
    uartCloseAll(door);
    door.port.lastOpenOk = uartOpen(door, port, door.port.rxBufferSize, door.port.txBufferSize);
}

void portSetBaud(Door& door, int32_t speedBps)
{
    if (usesFossil(door)) {
        if (!door.port.fossilPreopened) fossilSetSpeed(door, speedBps);
        return;
    }
    uartSetLine(door, door.port.openedPort, speedBps, 8, 'N', 1);
}

void portSendChar(Door& door, uint8_t ch)
{
    const bool fossil = usesFossil(door);
    if (door.sendsWithoutWait) {
        // Not behind the send that may be waiting already: the UART's byte reaches the line,
        // which keeps it past its bound; a full FOSSIL buffer cannot take it at all.
        if (!fossil) {
            uartSendWithWait(door, door.port.openedPort, ch);
        } else if (fossilRoomToSend(door)) {
            fossilSend(door, ch);
        }
        return;
    }
    // With the FOSSIL driver a lost carrier ends only the wait: the byte then goes nowhere.
    if (!waitForRoom(door) && !fossil) endProgram(door, 0);
    if (fossil) {
        fossilSend(door, ch);
    } else {
        uartSendWithWait(door, door.port.openedPort, ch);
    }
}

uint8_t portReceiveChar(Door& door)
{
    if (usesFossil(door)) {
        uint8_t byte = 0;
        fossilReceive(door, byte);
        return byte;
    }
    return uartTakeByte(door, door.port.openedPort);
}

bool portCharWaiting(Door& door)
{
    if (usesFossil(door)) return fossilCharWaiting(door);
    uint8_t port = door.port.openedPort;
    // A closed port has no free space and keeps the size it had: nothing is waiting there.
    if (port < 1 || port > UART_PORT_COUNT || !door.uart.ports[port - 1].open) return false;
    return uartRxFreeSpace(door, port) < door.uart.ports[port - 1].rxSize;
}

bool portCarrier(Door& door)
{
    if (usesFossil(door)) return fossilCarrier(door);
    return uartCarrier(door, door.port.openedPort);
}

void portDrainOutput(Door& door)
{
    if (usesFossil(door))
        fossilFlushOutput(door);
    else
        uartDrain(door, door.port.openedPort);
}

void portPurgeOutput(Door& door)
{
    if (usesFossil(door))
        fossilPurgeOutput(door);
    else
        uartPurge(door, door.port.openedPort, UartRings::Transmit);
}

void portClose(Door& door, uint8_t port)
{
    if (usesFossil(door))
        fossilDeinit(door);
    else
        uartClose(door, port);
}

SendsWithoutWait::SendsWithoutWait(Door& door) : door_(door), saved_(door.sendsWithoutWait)
{
    door.sendsWithoutWait = true;
}

SendsWithoutWait::~SendsWithoutWait() { door_.sendsWithoutWait = saved_; }
