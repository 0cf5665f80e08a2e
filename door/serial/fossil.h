// The door's calls to a FOSSIL driver on INT 14h, each on FOSSIL port fossilPort (DX).
#pragma once

#include <cstdint>

struct Door;

void fossilSetSpeed(Door& door, int32_t speedBps);  // 8 data bits, no parity, 1 stop bit
void fossilSend(Door& door, uint8_t byte);
// A waiting byte, or false and byte 0 when none waits.
bool fossilReceive(Door& door, uint8_t& byte);
bool fossilCharWaiting(Door& door);
bool fossilCarrier(Door& door);
// Status (03h): the driver's output buffer has room for a byte (AH bit 5).
bool fossilRoomToSend(Door& door);
bool fossilInit(Door& door);  // true when the driver answers with its signature
void fossilDeinit(Door& door);
void fossilFlushOutput(Door& door);
void fossilPurgeOutput(Door& door);
void fossilPurgeInput(Door& door);
