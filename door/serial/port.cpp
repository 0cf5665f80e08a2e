// The port layer: routes each operation to the FOSSIL or the internal driver.
#include "door/serial/port.h"

#include "door/door.h"
#include "door/serial/fossil.h"
#include "door/serial/uart_driver.h"

namespace {

bool usesFossil(const Door& door)
{
    return door.state.portDriver == DRIVER_FOSSIL;
}

}  // namespace

void portInitialise(Door& door)
{
    door.state.portDriver = DRIVER_INTERNAL;
    door.state.portNumber = 1;
    door.state.rxBufferSize = 2048;
    door.state.txBufferSize = 2048;
}

void portSelectFossil(Door& door)
{
    door.state.portDriver = DRIVER_FOSSIL;
}

void portSelectInternal(Door& door)
{
    door.state.portDriver = DRIVER_INTERNAL;
}

void portGetDefaultAddresses(Door&, std::array<uint16_t, 4>& base, std::array<uint8_t, 4>& irq)
{
    base = DEFAULT_UART_BASE;
    irq = DEFAULT_UART_IRQ;
}

void portSetAddresses(Door& door, const std::array<uint16_t, 4>& base, const std::array<uint8_t, 4>& irq)
{
    door.state.uartBase = base;
    door.state.uartIrq = irq;
}

void portOpen(Door& door, uint8_t port)
{
    DoorState& state = door.state;
    state.portNumber = port;
    if (usesFossil(door)) {
        state.fossilPort = static_cast<uint16_t>(port - 1);
        if (state.fossilPreopened) {
            // The BBS set the driver up and keeps it: no initialisation.
            fossilPurgeOutput(door);
            fossilPurgeInput(door);
            state.portOpenedOk = true;
        } else {
            fossilDeinit(door);
            state.portOpenedOk = fossilInit(door);
        }
        return;
    }
    uartCloseAll(door);
    state.portOpenedOk = uartOpen(door, port, state.rxBufferSize, state.txBufferSize);
}

void portSetBaud(Door& door, int32_t speedBps)
{
    if (usesFossil(door)) {
        if (!door.state.fossilPreopened) fossilSetSpeed(door, speedBps);
        return;
    }
    uartSetLine(door, door.state.portNumber, speedBps, 8, 'N', 1);
}

void portSendChar(Door& door, uint8_t ch)
{
    if (usesFossil(door)) {
        fossilSend(door, ch);
        return;
    }
    uint8_t port = door.state.portNumber;
    // No time limit: each pass services the machine, so a lost carrier is always seen.
    while (uartCtsLow(door, port) || uartTransmitterBusy(door, port)) {
        if (!portCarrier(door)) endProgram(door, 0);
        door.pc.pause();
    }
    uartSendWithWait(door, port, ch);
}

uint8_t portReceiveChar(Door& door)
{
    if (usesFossil(door)) {
        uint8_t byte = 0;
        fossilReceive(door, byte);
        return byte;
    }
    return uartTakeByte(door, door.state.portNumber);
}

bool portCharWaiting(Door& door)
{
    if (usesFossil(door)) return fossilCharWaiting(door);
    uint8_t port = door.state.portNumber;
    // A closed port has no free space and keeps the size it had: nothing is waiting there.
    if (port < 1 || port > UART_PORT_COUNT || !door.uart.ports[port - 1].open) return false;
    return uartRxFreeSpace(door, port) < door.uart.ports[port - 1].rxSize;
}

bool portCarrier(Door& door)
{
    if (usesFossil(door)) return fossilCarrier(door);
    return uartCarrier(door, door.state.portNumber);
}

void portDrainOutput(Door& door)
{
    if (usesFossil(door))
        fossilFlushOutput(door);
    else
        uartDrain(door, door.state.portNumber);
}

void portPurgeOutput(Door& door)
{
    if (usesFossil(door))
        fossilPurgeOutput(door);
    else
        uartPurge(door, door.state.portNumber, UartRings::Transmit);
}

void portClose(Door& door, uint8_t port)
{
    if (usesFossil(door))
        fossilDeinit(door);
    else
        uartClose(door, port);
}
