// The interrupt-driven UART driver's own state: one record per port and the saved vectors.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/registers.h"

inline constexpr int UART_PORT_COUNT = 4;

namespace uart_status {
inline constexpr uint8_t RX_EMPTY = 0x01;
inline constexpr uint8_t RX_FULL = 0x02;
inline constexpr uint8_t TX_EMPTY = 0x04;
inline constexpr uint8_t TX_FULL = 0x08;
}  // namespace uart_status

struct UartPort {
    bool open = false;
    std::vector<uint8_t> rxRing;  // taken from the heap at open, given back at close
    std::vector<uint8_t> txRing;
    uint16_t rxSize = 0;
    uint16_t txSize = 0;
    uint16_t rxWrite = 0;
    uint16_t rxRead = 0;
    uint16_t txWrite = 0;
    uint16_t txRead = 0;
    uint8_t status = uart_status::RX_EMPTY | uart_status::TX_EMPTY;
    uint8_t irq = 0;  // the line hooked at open, so close unhooks that one
};

struct UartDriverState {
    std::array<UartPort, UART_PORT_COUNT> ports{};
    std::array<pc::FarPointer, 16> savedVector{};
    uint8_t savedIer = 0;
    bool irqOnSlave = false;
};
