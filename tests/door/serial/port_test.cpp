// The port layer with the internal driver, through the machine to a scripted caller.
#include "door/serial/port.h"

#include <string>

#include "pc/program_end.h"
#include "tests/door/serial/serial_fixture.h"

namespace {

class PortTest : public SerialFixture {
protected:
    void openCom1(int32_t speedBps)
    {
        portOpen(door, 1);
        ASSERT_TRUE(door.port.lastOpenOk);
        portSetBaud(door, speedBps);
    }
    void send(const std::string& text)
    {
        for (char c : text) portSendChar(door, static_cast<uint8_t>(c));
    }
};

TEST_F(PortTest, InitialiseAndAddresses)
{
    door.port.driverInUse = PortDriver::Fossil;
    door.port.rxBufferSize = 1;
    portInitialise(door);
    EXPECT_EQ(door.port.driverInUse, PortDriver::Internal);
    EXPECT_EQ(door.port.openedPort, 1);
    EXPECT_EQ(door.port.rxBufferSize, 2048);
    EXPECT_EQ(door.port.txBufferSize, 2048);

    std::array<uint16_t, 4> base{};
    std::array<uint8_t, 4> irq{};
    portGetDefaultAddresses(door, base, irq);
    EXPECT_EQ(base, (std::array<uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
    EXPECT_EQ(irq, (std::array<uint8_t, 4>{4, 3, 4, 3}));
    base[3] = 0x2E0;
    irq[3] = 5;
    portSetAddresses(door, base, irq);
    EXPECT_EQ(door.port.driverBase[3], 0x2E0);
    EXPECT_EQ(door.port.driverIrq[3], 5);
}

TEST_F(PortTest, BytesGoBothWaysAndTheSpeedArrivesWhole)
{
    openCom1(57600);
    EXPECT_EQ(line1.lastSpeedBps(), 57600u);
    EXPECT_EQ(line1.lastLineControl(), 0x03);
    send("Hello");
    EXPECT_EQ(line1.takeSent(), "Hello");

    EXPECT_FALSE(portCharWaiting(door));
    EXPECT_EQ(portReceiveChar(door), 0);
    line1.pushCallerBytes("ok");
    runFor(1000);
    EXPECT_TRUE(portCharWaiting(door));
    EXPECT_EQ(portReceiveChar(door), 'o');
    EXPECT_EQ(portReceiveChar(door), 'k');
    EXPECT_FALSE(portCharWaiting(door));
    EXPECT_EQ(portReceiveChar(door), 0);
}

TEST_F(PortTest, OpenClosesWhateverTheDriverStillHasOpen)
{
    ASSERT_TRUE(uartOpen(door, 3, 16, 16));
    portOpen(door, 2);
    EXPECT_TRUE(door.port.lastOpenOk);
    EXPECT_FALSE(door.uart.ports[2].open);
    EXPECT_TRUE(door.uart.ports[1].open);
    EXPECT_EQ(door.uart.ports[1].rxSize, 2048);
}

TEST_F(PortTest, CarrierFollowsTheCaller)
{
    openCom1(38400);
    EXPECT_TRUE(portCarrier(door));
    line1.setCarrier(false);
    EXPECT_FALSE(portCarrier(door));
}

TEST_F(PortTest, CarrierLostWhileCtsIsLowEndsTheProgramWithoutSending)
{
    openCom1(38400);
    line1.setClearToSend(false);
    line1.setCarrier(false);
    try {
        portSendChar(door, 'x');
        FAIL() << "portSendChar returned";
    } catch (const pc::ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(line1.sent(), "");
}

TEST_F(PortTest, SendWaitsForTheHoldingRegisterOfAPacedLine)
{
    line1.setPaced(true);
    openCom1(9600);
    const uint64_t before = machine.clock.nowUs();
    send("abc");
    portDrainOutput(door);
    EXPECT_EQ(line1.sent(), "abc");
    EXPECT_GE(machine.clock.nowUs() - before, 2 * 1042u);
}

TEST_F(PortTest, PurgeDropsQueuedOutputAndDrainStillEnds)
{
    line1.setPaced(true);
    openCom1(300);
    for (char c : std::string("abc")) uartSendWithWait(door, 1, static_cast<uint8_t>(c));
    portPurgeOutput(door);
    portDrainOutput(door);
    EXPECT_EQ(line1.sent(), "a");
}

TEST_F(PortTest, APortThatDidNotOpenIsNeitherSentToNorReadFrom)
{
    portOpen(door, 5);
    EXPECT_FALSE(door.port.lastOpenOk);
    portSendChar(door, 'x');
    portPurgeOutput(door);
    portDrainOutput(door);
    EXPECT_FALSE(portCharWaiting(door));
    EXPECT_EQ(portReceiveChar(door), 0);
    EXPECT_FALSE(portCarrier(door));
    for (const ScriptedLine* line : {&line1, &line2, &line3}) EXPECT_EQ(line->sent(), "");
}

TEST_F(PortTest, AClosedPortHasNothingWaiting)
{
    openCom1(38400);
    line1.pushCallerBytes("ab");
    runFor(2000);
    ASSERT_TRUE(portCharWaiting(door));
    portClose(door, 1);
    EXPECT_FALSE(portCharWaiting(door));
    EXPECT_EQ(portReceiveChar(door), 0);
}

TEST_F(PortTest, CloseLeavesTheModemLinesUp)
{
    openCom1(38400);
    portClose(door, 1);
    EXPECT_FALSE(door.uart.ports[0].open);
    EXPECT_TRUE(line1.dtr());
}

}  // namespace
