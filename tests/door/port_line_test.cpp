// A remote call on a port with no line behind it: the start-up names the port and the
// setting that gives it one, and ends with 1 before the port is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/control/detection.h"
#include "door/control/startup.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"
#include "pc/fossil.h"
#include "tests/door/startup_fixture.h"

namespace {

struct PortLineCase {
    const char* name;
    std::string controlFile;
    std::vector<std::string> arguments;
    std::string doorSysPort;
    std::string message;  // empty: the call starts
};

void PrintTo(const PortLineCase& c, std::ostream* out) { *out << c.name; }

class PortLineTest : public StartupFixture, public ::testing::WithParamInterface<PortLineCase> {};

// COM1 and COM2 have their lines (the fixture's); COM3 and COM4 have none.
TEST_P(PortLineTest, APortWithoutALineEndsTheStartWithOne)
{
    const PortLineCase& c = GetParam();
    pc::installFossil(machine.pc);
    machine.writeFile("QUENDRIX.CTL", c.controlFile);
    machine.writeFile("DOOR.SYS", numberedLines({{1, c.doorSysPort}, {5, "38400"}, {10, "JANE DOE"}, {19, "45"}}, 20));
    // PCBoard 12 names no port: /C or COMPORT gives it.
    std::string pcboard(128, ' ');
    pcboard.replace(10, 2, "19");
    machine.writeFile("PCBOARD.SYS", pcboard);
    machine.pc.setCommandLine(c.arguments);
    uartInitialise(door);
    portInitialise(door);
    detectMultitasker(door);
    int code = endCode([&] { doorStartup(door, "QUENDRIX.CTL"); });
    if (c.message.empty()) {
        EXPECT_EQ(code, -1) << screenText();
        return;
    }
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(shown("ERROR: " + c.message + "\n")) << screenText();
    EXPECT_FALSE(door.port.openedByStartup);
    EXPECT_EQ(com1.sent() + com2.sent(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortLineTest,
    ::testing::Values(
        PortLineCase{"DoorSysCom3", "BBSTYPE DOORSYS\r\n", {}, "COM3:", "COM3 has no line: set QUENDRIX_COM3"},
        PortLineCase{"DoorSysCom2", "BBSTYPE DOORSYS\r\n", {}, "COM2:", ""},
        PortLineCase{"SlashC", "BBSTYPE PCB12\r\n", {"/C4"}, "", "COM4 has no line: set QUENDRIX_COM4"},
        PortLineCase{"Comport", "BBSTYPE PCB12\r\nCOMPORT 3\r\n", {"/C1"}, "", "COM3 has no line: set QUENDRIX_COM3"},
        PortLineCase{"Fossil", "BBSTYPE DOORSYS\r\nFOSSIL\r\n", {}, "COM4:", "COM4 has no line: set QUENDRIX_COM4"},
        // The door's own driver talks to the UART at the port's address, whose line it needs.
        PortLineCase{"MovedToComTwosAddress", "BBSTYPE DOORSYS\r\nPORT3 2F8 3\r\n", {}, "COM3:", ""},
        PortLineCase{"MovedToComThreesAddress", "BBSTYPE DOORSYS\r\nPORT2 3E8 4\r\n", {}, "COM2:",
                     "COM2 has no line: set QUENDRIX_COM3"},
        PortLineCase{"LocalCall", "BBSTYPE DOORSYS\r\n", {}, "COM0:", ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
