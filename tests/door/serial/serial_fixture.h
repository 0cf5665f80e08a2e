// A door on a test PC with scripted callers on COM1 to COM3, the UART driver and the port
// layer initialised as at program start, and the default addresses set.
#pragma once

#include <gtest/gtest.h>

#include "door/door.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

class SerialFixture : public ::testing::Test {
protected:
    SerialFixture()
    {
        machine.pc.attachLine(1, &line1);
        machine.pc.attachLine(2, &line2);
        machine.pc.attachLine(3, &line3);
        uartInitialise(door);
        portInitialise(door);
        portSetAddresses(door, DEFAULT_UART_BASE, DEFAULT_UART_IRQ);
    }

    // Busy-waits on the machine for a stretch of virtual time.
    void runFor(uint64_t us)
    {
        const uint64_t deadline = machine.clock.nowUs() + us;
        while (machine.clock.nowUs() < deadline) machine.pc.pause();
    }
    uint8_t in(uint16_t port) { return machine.pc.inb(port); }
    void out(uint16_t port, uint8_t value) { machine.pc.outb(port, value); }

    ScriptedLine line1;  // the lines outlive the machine they are attached to
    ScriptedLine line2;
    ScriptedLine line3;
    TestPc machine;
    Door door{machine.pc};
};
