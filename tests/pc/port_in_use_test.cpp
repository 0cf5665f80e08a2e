// Whether the door serves a caller's port, as the machine can tell it: from what the door's
// own driver programmed into the UART, or from its calls to the FOSSIL driver.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/fossil.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

namespace {

using namespace pc::uart_reg;

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t COM2 = 0x2F8;

struct Write {
    uint16_t port;
    uint8_t value;
};

struct UartCase {
    const char* name;
    std::vector<Write> writes;
    bool inUse;
};

void PrintTo(const UartCase& c, std::ostream* out) { *out << c.name; }

class UartPortInUse : public ::testing::TestWithParam<UartCase> {};

// COM1 has a line, COM2 none.
TEST_P(UartPortInUse, FollowsTheDriversOpenAndClose)
{
    TestPc machine;
    ScriptedLine line;
    machine.pc.attachLine(1, &line);
    for (const Write& write : GetParam().writes) machine.pc.outb(write.port, write.value);
    EXPECT_EQ(machine.pc.portInUse(), GetParam().inUse);
}

// The driver's open writes IER 0Dh and then MCR 0Bh (DTR, RTS, OUT2); its close puts IER
// back and leaves MCR as it was.
const UartCase UART_CASES[] = {
    {"AtPowerOn", {}, false},
    {"OpenedByTheDriver", {{COM1 + IER, 0x0D}, {COM1 + MCR, 0x0B}}, true},
    {"ClosedAgainWithDtrLeftRaised", {{COM1 + IER, 0x0D}, {COM1 + MCR, 0x0B}, {COM1 + IER, 0x00}}, false},
    {"InterruptsWithoutOut2", {{COM1 + IER, 0x0D}}, false},
    {"OnlyModemLinesRaised", {{COM1 + MCR, 0x0B}}, false},
    {"DivisorLatchNotIer",
     {{COM1 + MCR, 0x0B}, {COM1 + LCR, LCR_DLAB | 0x03}, {COM1 + IER, 0x01}, {COM1 + LCR, 0x03}},
     false},
    {"OpenedOnAPortWithoutALine", {{COM2 + IER, 0x0D}, {COM2 + MCR, 0x0B}}, false},
};

INSTANTIATE_TEST_SUITE_P(Registers, UartPortInUse, ::testing::ValuesIn(UART_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

struct FossilCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint16_t>> calls;  // function, 0-based port
    bool inUse;
};

void PrintTo(const FossilCase& c, std::ostream* out) { *out << c.name; }

class FossilPortInUse : public ::testing::TestWithParam<FossilCase> {};

// FOSSIL port 0 (COM1) has a line, port 1 none.
TEST_P(FossilPortInUse, FromTheFirstCallForThePortUntilItIsDeinitialised)
{
    TestPc machine;
    ScriptedLine line;
    machine.pc.attachLine(1, &line);
    pc::installFossil(machine.pc);
    for (const auto& [function, port] : GetParam().calls) {
        pc::Registers regs;
        regs.setAh(function);
        regs.dx = port;
        machine.pc.intr(0x14, regs);
    }
    EXPECT_EQ(machine.pc.portInUse(), GetParam().inUse);
}

const FossilCase FOSSIL_CASES[] = {
    {"Initialised", {{pc::fossil::DEINITIALISE, 0}, {pc::fossil::INITIALISE, 0}}, true},
    {"DeinitialisedAtTheEnd", {{pc::fossil::INITIALISE, 0}, {pc::fossil::DEINITIALISE, 0}}, false},
    // XFOSSIL: the BBS set the driver up; the door only purges it and goes on.
    {"PreopenedAndPurged", {{pc::fossil::PURGE_OUTPUT, 0}, {pc::fossil::PURGE_INPUT, 0}}, true},
    {"OnlyTheTimerTickAsked", {{pc::fossil::TIMER_TICK, 0}}, false},
    {"InitialisedOnAPortWithoutALine", {{pc::fossil::INITIALISE, 1}}, false},
};

INSTANTIATE_TEST_SUITE_P(Calls, FossilPortInUse, ::testing::ValuesIn(FOSSIL_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
