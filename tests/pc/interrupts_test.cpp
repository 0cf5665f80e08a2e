// Interrupt delivery: only at interrupt points, only with the flag set, through the 8259
// pair's masks, cascade and in-service bits; and the bus's empty addresses.
#include <gtest/gtest.h>

#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

namespace {

// Counts handler calls to show when a request gets through. A test points a vector at a probe, and
// the static handler recovers that probe from the context pointer, so the probe must stay in place
// while its vector can be called. A serving probe drops its line before the EOI, because a level
// still up would ask again once the in-service bit clears. Calls through pic() change the
// controller without delivering anything, while outb and inb on the machine can deliver at once;
// the tests choose between them for that reason.
struct IrqProbe {
    pc::Pc* pc = nullptr;
    uint8_t irq = 0;
    bool serve = true;  // drop the request line and send the EOI(s), as a driver does
    int calls = 0;
    bool flagDuringCall = true;
    std::vector<uint8_t>* order = nullptr;

    static void handler(void* context, pc::Registers&)
    {
        auto& probe = *static_cast<IrqProbe*>(context);
        ++probe.calls;
        probe.flagDuringCall = probe.pc->interruptFlag();
        if (probe.order) probe.order->push_back(probe.irq);
        if (!probe.serve) return;
        probe.pc->pic().setLine(probe.irq, false);
        if (probe.irq >= 8) probe.pc->pic().write(0xA0, 0x20);
        probe.pc->pic().write(0x20, 0x20);
    }
    pc::FarPointer vector() { return pc::FarPointer{&handler, this}; }
};

class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc.setVector(0x0D, probe.vector());  // IRQ 5: no UART drives it
        // A set bit masks its line: 0xDF clears only bit 5, so IRQ 5 alone is open on the master.
        pc.pic().write(0x21, 0xDF);
    }
    // Clears the flag before the line goes up, so the request stays pending until the test sets
    // the flag.
    void raise()
    {
        pc.cli();
        pc.pic().setLine(5, true);
    }

    TestPc machine;
    pc::Pc& pc = machine.pc;
    IrqProbe probe{&machine.pc, 5};
};

TEST_F(InterruptTest, ARequestWaitsForStiAndRunsWithTheFlagClear)
{
    raise();
    pc.pic().write(0x21, 0xDF);  // not an interrupt point
    (void)pc.peekb(0xB800, 0);
    pc.inb(0x300);  // an interrupt point, but the flag is clear
    EXPECT_EQ(probe.calls, 0);
    pc.sti();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_FALSE(probe.flagDuringCall);
    EXPECT_TRUE(pc.interruptFlag());
}

TEST_F(InterruptTest, EveryInterruptPointDelivers)
{
    const std::vector<std::pair<const char*, std::function<void()>>> points{
        {"inb", [&] { pc.inb(0x300); }},
        {"outb", [&] { pc.outb(0x300, 0); }},
        {"pause", [&] { pc.pause(); }},
        {"idle", [&] { pc.idle(); }},
        {"after a software interrupt", [&] {
             pc::Registers regs;
             regs.ax = 0x0F00;
             pc.intr(0x10, regs);
         }},
    };
    int expected = 0;
    for (const auto& [name, point] : points) {
        raise();
        pc.sti();  // delivered here: the check below wants the point itself
        ++expected;
        // The flag is still set here, but setLine is no interrupt point, so this second request
        // waits for point(). Each round therefore adds two calls: 2 after inb, 4 after outb, 10 at
        // the end.
        pc.pic().setLine(5, true);
        point();
        ++expected;
        EXPECT_EQ(probe.calls, expected) << name;
    }
}

TEST_F(InterruptTest, ASoftwareInterruptRunsWithTheFlagClearAndRestoresIt)
{
    IrqProbe soft{&pc, 0, false};
    pc.setVector(0x60, soft.vector());
    pc::Registers regs;
    pc.intr(0x60, regs);
    EXPECT_EQ(soft.calls, 1);
    EXPECT_FALSE(soft.flagDuringCall);
    EXPECT_TRUE(pc.interruptFlag());
    // Starting with the flag clear shows that intr puts back the earlier state rather than just
    // setting the flag.
    pc.cli();
    pc.intr(0x60, regs);
    EXPECT_FALSE(pc.interruptFlag());
}

TEST_F(InterruptTest, AMaskedLineWaitsUntilUnmasked)
{
    pc.outb(0x21, 0xFF);
    pc.pic().setLine(5, true);
    pc.pause();
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(pc.inb(0x21), 0xFF);
    EXPECT_EQ(pc.inb(0x20) & 0x20, 0x20);  // requested all the same
    // The write that unmasks IRQ 5 is itself an interrupt point, so the call is counted without
    // another pause.
    pc.outb(0x21, 0xDF);
    EXPECT_EQ(probe.calls, 1);
}

TEST_F(InterruptTest, InServiceUntilEoi)
{
    // Without an EOI or a dropped line, IRQ 5 stays in service after the first pause, and the
    // second delivers nothing.
    probe.serve = false;
    pc.pic().setLine(5, true);
    pc.pause();
    pc.pause();
    EXPECT_EQ(probe.calls, 1);
    pc.outb(0x20, 0x20);
    EXPECT_EQ(probe.calls, 2);  // the line is still up: the level asks again
}

TEST_F(InterruptTest, SlaveRequestNeedsBothMasksOpenAndBothEois)
{
    IrqProbe slave{&pc, 10, false};
    // The slave's vectors start at 0x70, so IRQ 10, its input 2, uses 0x72. Mask 0xFB clears bit
    // 2, which opens IRQ 10 on the slave and the cascade on the master.
    pc.setVector(0x72, slave.vector());
    pc.pic().setLine(10, true);
    pc.outb(0x21, 0xFF);
    pc.outb(0xA1, 0xFB);
    EXPECT_EQ(slave.calls, 0) << "cascade masked on the master";
    // The slave is masked before the master opens; the other order would open both and deliver too
    // early.
    pc.outb(0xA1, 0xFF);
    pc.outb(0x21, 0xFB);
    EXPECT_EQ(slave.calls, 0) << "IRQ 10 masked on the slave";
    pc.outb(0xA1, 0xFB);
    EXPECT_EQ(slave.calls, 1);
    pc.outb(0xA0, 0x20);
    EXPECT_EQ(slave.calls, 1) << "the master's cascade bit is still in service";
    pc.outb(0x20, 0x20);
    EXPECT_EQ(slave.calls, 2);
}

TEST_F(InterruptTest, LowerIrqNumberFirst)
{
    std::vector<uint8_t> order;
    IrqProbe irq6{&pc, 6};
    irq6.order = probe.order = &order;
    pc.setVector(0x0E, irq6.vector());
    pc.pic().write(0x21, 0x9F);
    pc.cli();
    // IRQ 6 goes up first with the flag clear, so order of arrival would give 6, 5; only priority
    // gives 5, 6.
    pc.pic().setLine(6, true);
    pc.pic().setLine(5, true);
    pc.sti();
    EXPECT_EQ(order, (std::vector<uint8_t>{5, 6}));
}

TEST(BusTest, AddressesWithoutADeviceReadFFAndDropWrites)
{
    TestPc machine;
    pc::Pc& pc = machine.pc;
    EXPECT_EQ(pc.inb(0x300), 0xFF);
    pc.outb(0x3FF, 0x55);  // COM1's scratch register, but no UART is there yet
    EXPECT_EQ(pc.inb(0x3FF), 0xFF);
    ScriptedLine line;
    pc.attachLine(1, &line);
    EXPECT_EQ(pc.inb(0x3FF), 0x00);
    pc.outb(0x3FF, 0x55);
    EXPECT_EQ(pc.inb(0x3FF), 0x55);
    EXPECT_EQ(pc.inb(0x2FF), 0xFF);
}

TEST(BusTest, AUartRequestReachesItsIrq)
{
    TestPc machine;
    pc::Pc& pc = machine.pc;
    ScriptedLine line;
    pc.attachLine(2, &line);
    int calls = 0;
    struct Com2 {
        pc::Pc* pc;
        int* calls;
        static void handler(void* context, pc::Registers&)
        {
            auto& self = *static_cast<Com2*>(context);
            ++*self.calls;
            (void)self.pc->inb(0x2F8);  // reading RBR clears the cause
            self.pc->outb(0x20, 0x20);
        }
    } com2{&pc, &calls};
    pc.setVector(0x0B, pc::FarPointer{&Com2::handler, &com2});
    // DLAB turns the base port into the divisor's low byte: 115200 / 12 = 9600. It must be cleared
    // again before IER and the data register can be reached at their addresses.
    pc.outb(0x2F8 + pc::uart_reg::LCR, pc::uart_reg::LCR_DLAB | 0x03);
    pc.outb(0x2F8, 12);  // 9600 bit/s: a UART given no speed receives nothing
    pc.outb(0x2F8 + pc::uart_reg::LCR, 0x03);
    pc.outb(0x2F8 + pc::uart_reg::IER, pc::uart_reg::IER_RECEIVED_DATA);
    // OUT2 gates the UART's request onto the IRQ line; mask 0xF7 below then opens IRQ 3, whose
    // vector is 8 + 3 = 0x0B.
    pc.outb(0x2F8 + pc::uart_reg::MCR, pc::uart_reg::MCR_OUT2);
    pc.outb(0x21, 0xF7);
    line.pushCallerBytes("x");
    pc.idle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(line.waitingCallerBytes(), 0u);
}

}  // namespace
