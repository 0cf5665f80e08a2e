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
    // What the door is told: the caller's port (COM1..COM4; 0: none) from the control file,
    // the command line or the drop file, whether to drive it through FOSSIL, and each COM
    // port's address and IRQ as configured.
    uint8_t callerPort = 0;
    bool fossilChosen = false;
    bool fossilPreopened = false;
    int32_t lockedBaud = 0;
    std::array<uint16_t, 4> configuredBase = DEFAULT_UART_BASE;
    std::array<uint8_t, 4> configuredIrq = DEFAULT_UART_IRQ;
    bool openedByStartup = false;  // whatever the open reported; the exit handler closes it
    // What the port layer uses: the driver it selected, the port of its last open and
    // whether that open succeeded, and the addresses it handed the UART driver.
    PortDriver driverInUse = PortDriver::Internal;
    bool lastOpenOk = false;
    uint8_t openedPort = 1;
    uint16_t fossilPort = 0;  // openedPort - 1, as FOSSIL counts
    uint16_t rxBufferSize = 2048;
    uint16_t txBufferSize = 2048;
    std::array<uint16_t, 4> driverBase{};
    std::array<uint8_t, 4> driverIrq{};
};
