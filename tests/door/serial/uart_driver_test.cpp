// The interrupt-driven driver against the machine's bus, 8259 pair and UART model.
#include "door/serial/uart_driver.h"

#include <string>

#include "pc/uart16550.h"
#include "tests/door/serial/serial_fixture.h"

using namespace pc::uart_reg;

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t MASTER_MASK = 0x21;
constexpr uint16_t SLAVE_MASK = 0xA1;

void sentinelHandler(void*, pc::Registers&) {}

class UartDriverTest : public SerialFixture {
protected:
    void open(uint8_t port, uint16_t rxSize, uint16_t txSize, int32_t speedBps)
    {
        ASSERT_TRUE(uartOpen(door, port, rxSize, txSize));
        uartSetLine(door, port, speedBps, 8, 'N', 1);
    }
    std::string takeAll(uint8_t port)
    {
        std::string bytes;
        while (uartRxFreeSpace(door, port) < door.uart.ports[port - 1].rxSize) bytes.push_back(static_cast<char>(uartTakeByte(door, port)));
        return bytes;
    }
    bool isOurHandler(pc::FarPointer vector) const { return vector.code && vector.context == &door; }
};

TEST_F(UartDriverTest, ReceiveRingOfSizeSHoldsSBytesAndDropsWhatFollows)
{
    open(1, 8, 8, 115200);
    line1.pushCallerBytes("0123456789");
    runFor(2000);
    EXPECT_EQ(line1.waitingCallerBytes(), 0u);  // read from the UART, not left waiting
    EXPECT_EQ(uartRxFreeSpace(door, 1), 0);

    EXPECT_EQ(uartTakeByte(door, 1), '0');
    EXPECT_EQ(uartTakeByte(door, 1), '1');
    EXPECT_EQ(uartRxFreeSpace(door, 1), 2);
    line1.pushCallerBytes("X");
    runFor(200);
    EXPECT_EQ(takeAll(1), "234567X");

    const uint8_t status = door.uart.ports[0].status;
    EXPECT_EQ(uartTakeByte(door, 1), 0);
    EXPECT_EQ(door.uart.ports[0].status, status);
    EXPECT_EQ(uartRxFreeSpace(door, 1), 8);
}

TEST_F(UartDriverTest, TransmitRingOfSizeSHoldsSBytesAndTheNextWaitsForRoom)
{
    line1.setPaced(true);
    open(1, 8, 4, 300);  // 33 ms a character
    for (char c : std::string("abcde")) uartSendWithWait(door, 1, static_cast<uint8_t>(c));
    EXPECT_EQ(line1.sent(), "a");  // in THR; the other four fill the ring
    EXPECT_TRUE(door.uart.ports[0].status & uart_status::TX_FULL);

    const uint64_t before = machine.clock.nowUs();
    uartSendWithWait(door, 1, 'f');
    EXPECT_GE(machine.clock.nowUs() - before, 33'000u);
    EXPECT_EQ(line1.sent(), "ab");

    uartDrain(door, 1);
    EXPECT_EQ(line1.sent(), "abcdef");
    EXPECT_TRUE(door.uart.ports[0].status & uart_status::TX_EMPTY);
    EXPECT_EQ(in(COM1 + IER) & IER_THR_EMPTY, 0);
}

struct IrqCase {
    uint8_t irq;
    uint8_t vector;
    uint8_t masterMask;  // after open, from all masked
    uint8_t slaveMask;
};

class UartIrqTest : public UartDriverTest, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(UartIrqTest, OpenHooksTheVectorUnmasksTheLineAndEndsEachInterruptOnBothControllers)
{
    const IrqCase c = GetParam();
    out(MASTER_MASK, 0xFF);
    out(SLAVE_MASK, 0xFF);
    std::array<uint8_t, 4> irqs = DEFAULT_UART_IRQ;
    irqs[1] = c.irq;
    portSetAddresses(door, DEFAULT_UART_BASE, irqs);
    open(2, 16, 16, 9600);

    EXPECT_TRUE(isOurHandler(machine.pc.dosGetVector(c.vector)));
    EXPECT_EQ(in(MASTER_MASK), c.masterMask);
    EXPECT_EQ(in(SLAVE_MASK), c.slaveMask);

    // An interrupt in service on that line, then the handler: the line must be free again.
    pc::PicPair& pic = machine.pc.pic();
    machine.pc.cli();
    pic.setLine(c.irq, true);
    ASSERT_EQ(pic.pendingVector(), c.vector);
    pic.acknowledge(c.vector);
    EXPECT_EQ(pic.pendingVector(), std::nullopt);
    pc::Registers regs;
    const pc::FarPointer handler = machine.pc.dosGetVector(c.vector);
    handler.code(handler.context, regs);
    pic.setLine(c.irq, true);
    EXPECT_EQ(pic.pendingVector(), c.vector);
    pic.setLine(c.irq, false);
    machine.pc.sti();
}

INSTANTIATE_TEST_SUITE_P(Lines, UartIrqTest,
                         ::testing::Values(IrqCase{3, 0x0B, 0xF7, 0xFF}, IrqCase{10, 0x72, 0xFB, 0xFB}),
                         [](const auto& test) { return "Irq" + std::to_string(test.param.irq); });

TEST_F(UartDriverTest, CloseRestoresTheVectorOnlyWhenNoOtherOpenPortUsesTheIrq)
{
    const pc::FarPointer sentinel{&sentinelHandler, nullptr};
    machine.pc.dosSetVector(0x0C, sentinel);
    open(1, 16, 16, 9600);
    open(3, 16, 16, 9600);  // COM1 and COM3 share IRQ 4

    uartClose(door, 1);
    EXPECT_TRUE(isOurHandler(machine.pc.dosGetVector(0x0C)));
    EXPECT_EQ(in(MASTER_MASK) & 0x10, 0);
    line3.pushCallerBytes("hi");
    runFor(3000);
    EXPECT_EQ(takeAll(3), "hi");

    uartClose(door, 3);
    EXPECT_EQ(machine.pc.dosGetVector(0x0C), sentinel);
    EXPECT_EQ(in(MASTER_MASK) & 0x10, 0x10);
}

TEST_F(UartDriverTest, ReopeningAPortOnAHookedIrqKeepsTheFirstSavedVector)
{
    const pc::FarPointer sentinel{&sentinelHandler, nullptr};
    machine.pc.dosSetVector(0x0C, sentinel);
    open(1, 16, 16, 9600);
    open(3, 16, 16, 9600);
    uartClose(door, 3);
    open(3, 16, 16, 9600);
    uartCloseAll(door);
    EXPECT_EQ(machine.pc.dosGetVector(0x0C), sentinel);
}

struct DivisorCase {
    int32_t speedBps;
    uint16_t divisor;
};

class UartDivisorTest : public UartDriverTest, public ::testing::WithParamInterface<DivisorCase> {};

TEST_P(UartDivisorTest, SpeedIsClampedAndProgrammedAsTheDivisor)
{
    open(1, 16, 16, GetParam().speedBps);
    out(COM1 + LCR, static_cast<uint8_t>(in(COM1 + LCR) | LCR_DLAB));
    const uint16_t divisor = static_cast<uint16_t>(in(COM1 + IER) << 8 | in(COM1 + RBR_THR));
    out(COM1 + LCR, static_cast<uint8_t>(in(COM1 + LCR) & ~LCR_DLAB));
    EXPECT_EQ(divisor, GetParam().divisor);
    EXPECT_EQ(line1.lastSpeedBps(), 115200u / GetParam().divisor);
}

INSTANTIATE_TEST_SUITE_P(Speeds, UartDivisorTest,
                         ::testing::Values(DivisorCase{50, 384}, DivisorCase{300, 384}, DivisorCase{2400, 48},
                                           DivisorCase{14400, 8}, DivisorCase{38400, 3}, DivisorCase{57600, 2},
                                           DivisorCase{76800, 2}, DivisorCase{115200, 1},
                                           DivisorCase{230400, 1}),
                         [](const auto& test) { return "Bps" + std::to_string(test.param.speedBps); });

struct FrameCase {
    uint8_t dataBits;
    char parity;
    uint8_t stopBits;
    uint8_t lineControl;
};

class UartFrameTest : public UartDriverTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(UartFrameTest, FrameIsProgrammedAsTheLineControlValue)
{
    const FrameCase c = GetParam();
    ASSERT_TRUE(uartOpen(door, 1, 16, 16));
    uartSetLine(door, 1, 9600, c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(in(COM1 + LCR), c.lineControl);
    EXPECT_EQ(line1.lastLineControl(), c.lineControl);
}

INSTANTIATE_TEST_SUITE_P(Frames, UartFrameTest,
                         ::testing::Values(FrameCase{8, 'N', 1, 0x03}, FrameCase{8, 'E', 1, 0x1B},
                                           FrameCase{8, 'e', 1, 0x1B}, FrameCase{7, 'o', 1, 0x0A},
                                           FrameCase{8, 'M', 2, 0x2F}, FrameCase{5, 's', 1, 0x38},
                                           FrameCase{9, 'X', 3, 0x03}),
                         [](const auto& test) {
                             const FrameCase& c = test.param;
                             return std::to_string(c.dataBits) + c.parity + std::to_string(c.stopBits);
                         });

// Setting the line ends with interrupts on before its end of interrupt: a request that came
// in while they were off is taken first, and the EOI ends that one. IRQ 6 is in service
// before; IRQ 1 arrives during the set-line, and its handler leaves its own EOI undone.
TEST_F(UartDriverTest, SetLineTakesAWaitingInterruptBeforeItsEndOfInterrupt)
{
    constexpr uint8_t IRQ1_VECTOR = 0x09;
    constexpr uint8_t IRQ6_VECTOR = 0x0E;
    ASSERT_TRUE(uartOpen(door, 1, 16, 16));
    pc::PicPair& pic = machine.pc.pic();
    machine.pc.cli();
    pic.setLine(6, true);
    pic.acknowledge(IRQ6_VECTOR);
    pic.setLine(6, false);
    int taken = 0;
    auto handler = [](void* context, pc::Registers&) {
        auto& self = *static_cast<std::pair<pc::PicPair*, int*>*>(context);
        self.first->setLine(1, false);
        ++*self.second;
    };
    std::pair<pc::PicPair*, int*> context{&pic, &taken};
    machine.pc.setVector(IRQ1_VECTOR, pc::FarPointer{handler, &context});
    pic.setLine(1, true);

    uartSetLine(door, 1, 9600, 8, 'N', 1);
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(machine.pc.interruptFlag());
    // IRQ 6 is still in service, IRQ 1 no longer: IRQ 5, between them, gets through.
    machine.pc.cli();
    out(MASTER_MASK, static_cast<uint8_t>(in(MASTER_MASK) & ~0x20));
    pic.setLine(5, true);
    const std::optional<uint8_t> next = pic.pendingVector();
    pic.setLine(5, false);
    machine.pc.setVector(IRQ1_VECTOR, {});
    machine.pc.sti();
    EXPECT_TRUE(next.has_value());  // IRQ 5, or the UART's own IRQ 4 if it has a cause
}

TEST_F(UartDriverTest, DtrAndRtsStayRaisedAfterClose)
{
    open(1, 16, 16, 9600);
    uartClose(door, 1);
    EXPECT_TRUE(line1.dtr());
    EXPECT_TRUE(line1.rts());
    EXPECT_EQ(in(COM1 + MCR), MCR_DTR | MCR_RTS | MCR_OUT2);
    EXPECT_EQ(in(COM1 + IER), 0);  // as found at open
    EXPECT_TRUE(door.uart.ports[0].rxRing.empty());
}

TEST_F(UartDriverTest, FifoLeftOnByAnotherProgramStillDelivers)
{
    out(COM1 + IIR, FCR_FIFO_ENABLE);
    open(1, 16, 16, 115200);
    line1.pushCallerBytes("ok");
    for (char c : std::string("go")) uartSendWithWait(door, 1, static_cast<uint8_t>(c));
    runFor(1000);
    EXPECT_EQ(takeAll(1), "ok");
    EXPECT_EQ(line1.sent(), "go");
}

TEST_F(UartDriverTest, PortsOutsideOneToFourAndClosedPortsAreLeftAlone)
{
    EXPECT_FALSE(uartOpen(door, 0, 16, 16));
    EXPECT_FALSE(uartOpen(door, 5, 16, 16));
    std::array<uint8_t, 4> irqs = DEFAULT_UART_IRQ;
    irqs[0] = 16;
    portSetAddresses(door, DEFAULT_UART_BASE, irqs);
    EXPECT_FALSE(uartOpen(door, 1, 16, 16));  // no such line on the two controllers
    uartSendWithWait(door, 1, 'x');
    EXPECT_EQ(line1.sent(), "");
    EXPECT_EQ(uartRxFreeSpace(door, 1), 0);
    EXPECT_TRUE(uartCarrier(door, 1));  // the register tests read the UART all the same
    EXPECT_FALSE(uartCarrier(door, 5));
}

}  // namespace
