// The machine's resident FOSSIL driver on INT 14h, serving the same lines as the UARTs.
#pragma once

#include <cstdint>

namespace pc {

class Pc;

namespace fossil {
inline constexpr uint8_t SET_SPEED = 0x00;
inline constexpr uint8_t TRANSMIT = 0x01;
inline constexpr uint8_t RECEIVE = 0x02;
inline constexpr uint8_t STATUS = 0x03;
inline constexpr uint8_t INITIALISE = 0x04;
inline constexpr uint8_t DEINITIALISE = 0x05;
inline constexpr uint8_t SET_DTR = 0x06;
inline constexpr uint8_t TIMER_TICK = 0x07;
inline constexpr uint8_t FLUSH_OUTPUT = 0x08;
inline constexpr uint8_t PURGE_OUTPUT = 0x09;
inline constexpr uint8_t PURGE_INPUT = 0x0A;

inline constexpr uint16_t SIGNATURE = 0x1954;
inline constexpr uint8_t REVISION = 5;

// Status word: AH line status, AL modem status.
inline constexpr uint16_t STATUS_DATA_READY = 0x0100;
inline constexpr uint16_t STATUS_THR_EMPTY = 0x2000;  // room in the output buffer
inline constexpr uint16_t STATUS_TSR_EMPTY = 0x4000;  // output buffer empty
inline constexpr uint16_t STATUS_ALWAYS = 0x0008;
inline constexpr uint16_t STATUS_CARRIER = 0x0080;
}  // namespace fossil

// Hooks INT 14h. DX is the 0-based port: FOSSIL port n is the line of COM n+1.
void installFossil(Pc& pc);

}  // namespace pc
