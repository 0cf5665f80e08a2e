// The door's own interrupt-driven driver for 8250/16450/16550 ports 1 to 4: rings on the
// heap, one interrupt handler shared by every open port. Operations on a port outside 1-4
// or not open do nothing and give false or 0.
#pragma once

#include <cstdint>

struct Door;

enum class UartRings : uint8_t { Receive, Transmit, Both };

void uartInitialise(Door& door);
bool uartOpen(Door& door, uint8_t port, uint16_t rxSize, uint16_t txSize);
// Speed clamped to 300..115200; data bits 5-8 (else 8), parity letter N O E M S in either
// case (else none), stop bits 1 or 2. Empties both rings.
void uartSetLine(Door& door, uint8_t port, int32_t speedBps, uint8_t dataBits, char parity, uint8_t stopBits);
void uartClose(Door& door, uint8_t port);
void uartCloseAll(Door& door);
// Waits while the transmit ring is full, then queues the byte and starts the transmitter.
void uartSendWithWait(Door& door, uint8_t port, uint8_t byte);
// The next received byte; 0 when the ring is empty.
uint8_t uartTakeByte(Door& door, uint8_t port);
uint16_t uartRxFreeSpace(Door& door, uint8_t port);
void uartPurge(Door& door, uint8_t port, UartRings which);
// Waits until the transmit ring is empty and the handler has switched the THRE interrupt off.
void uartDrain(Door& door, uint8_t port);
// Register tests read now, open or not (ports 1-4).
bool uartCtsLow(Door& door, uint8_t port);
bool uartTransmitterBusy(Door& door, uint8_t port);
bool uartCarrier(Door& door, uint8_t port);
