// The serial port and its line: which port, through which driver, at which addresses (set by
// the control file, the command line and the drop file; the port layer opens it).
#pragma once

#include <array>
#include <cstdint>

enum class PortDriver : uint8_t { Fossil, Internal };

inline constexpr std::array<uint16_t, 4> DEFAULT_UART_BASE{0x3F8, 0x2F8, 0x3E8, 0x2E8};
inline constexpr std::array<uint8_t, 4> DEFAULT_UART_IRQ{4, 3, 4, 3};

struct PortState {
    bool localOnly = false;
    uint8_t comPort = 0;
    bool useFossil = false;
    bool fossilPreopened = false;
    int32_t lockedBaud = 0;
    std::array<uint16_t, 4> portBase = DEFAULT_UART_BASE;
    std::array<uint8_t, 4> portIrq = DEFAULT_UART_IRQ;
    bool portIsOpen = false;
    PortDriver portDriver = PortDriver::Internal;
    bool portOpenedOk = false;
    uint8_t portNumber = 1;
    uint16_t fossilPort = 0;
    uint16_t rxBufferSize = 2048;
    uint16_t txBufferSize = 2048;
    std::array<uint16_t, 4> uartBase{};
    std::array<uint8_t, 4> uartIrq{};
};
