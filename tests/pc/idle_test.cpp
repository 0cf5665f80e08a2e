// The idle service and the host service: what the machine does with its attachments while
// it waits, and how often it looks at them while it is busy.
#include <gtest/gtest.h>

#include "tests/pc/fake_view.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

namespace {

// A scripted line that counts its services, and how many came before the machine slept.
class CountingLine : public ScriptedLine {
public:
    void service() override { ++services; }
    pc::WaitHandle waitHandle() const override
    {
        ++waitHandleCalls;
        servicesBeforeWait = services;
        return {};
    }
    int services = 0;
    mutable int waitHandleCalls = 0;
    mutable int servicesBeforeWait = 0;
};

TEST(IdleTest, DelayIdlesUntilItsDeadline)
{
    TestPc machine;
    FakeView view;
    machine.pc.attachView(&view);
    machine.pc.delay(15'000);
    EXPECT_EQ(machine.clock.nowUs(), 15'000'000u);
    EXPECT_GE(machine.clock.waitCalls(), 15'000u / 20);  // slices of a few milliseconds
    EXPECT_EQ(view.presents, 2 * static_cast<int>(machine.clock.waitCalls()));  // before and after each
}

TEST(IdleTest, IdleServicesTheLineBeforeAndAfterTheSleep)
{
    TestPc machine;
    CountingLine line;
    machine.pc.attachLine(1, &line);
    line.services = 0;
    machine.pc.idle();
    EXPECT_EQ(line.servicesBeforeWait, 1) << "pending output goes out before the sleep";
    EXPECT_EQ(line.services, 2);
}

// A view that notes the interrupt flag as the machine services it.
class FlagWatchingView : public FakeView {
public:
    explicit FlagWatchingView(pc::Pc& machine) : pc_(machine) {}
    void readKeys(pc::Keyboard& keyboard) override
    {
        flags.push_back(pc_.interruptFlag());
        FakeView::readKeys(keyboard);
    }
    std::vector<bool> flags;

private:
    pc::Pc& pc_;
};

TEST(IdleTest, TheIdleCallsSleepWithInterruptsOnAndGiveTheCallersFlagBack)
{
    struct Call {
        uint8_t number;
        uint16_t ax;
    };
    for (const Call call : {Call{0x28, 0}, Call{0x2F, 0x1680}, Call{0x15, 0x1000}}) {
        TestPc machine;
        FlagWatchingView view(machine.pc);
        machine.pc.attachView(&view);
        for (const bool callerFlag : {true, false}) {
            view.flags.clear();
            callerFlag ? machine.pc.sti() : machine.pc.cli();
            pc::Registers regs;
            regs.ax = call.ax;
            machine.pc.intr(call.number, regs);
            ASSERT_FALSE(view.flags.empty());
            EXPECT_TRUE(view.flags.back()) << "INT " << int(call.number);
            EXPECT_EQ(machine.pc.interruptFlag(), callerFlag) << "INT " << int(call.number);
        }
    }
}

TEST(IdleTest, IdleWakesWhenTheUartHasAByteDue)
{
    TestPc machine;
    ScriptedLine line;
    machine.pc.attachLine(1, &line);
    machine.pc.outb(0x3F8 + pc::uart_reg::LCR, pc::uart_reg::LCR_DLAB);
    machine.pc.outb(0x3F8, 12);  // 9600 bit/s: about 1 ms a character
    machine.pc.outb(0x3F8 + pc::uart_reg::LCR, 0x03);
    line.pushCallerBytes("AB");
    machine.pc.idle();
    EXPECT_EQ(machine.pc.inb(0x3F8), 'A');
    const uint64_t before = machine.clock.nowUs();
    machine.pc.idle();
    EXPECT_LT(machine.clock.nowUs() - before, 2000u);
    EXPECT_EQ(machine.pc.inb(0x3F8 + pc::uart_reg::LSR) & pc::uart_reg::LSR_DATA_READY, pc::uart_reg::LSR_DATA_READY);
    EXPECT_EQ(machine.pc.inb(0x3F8), 'B');
}

TEST(IdleTest, BusyRegisterAccessStillServicesAboutEveryMillisecond)
{
    TestPc machine;
    CountingLine line;
    machine.pc.attachLine(1, &line);
    line.services = 0;
    for (int i = 0; i < 100; ++i) {
        machine.clock.advance(100);
        machine.pc.inb(0x3FD);
    }
    EXPECT_GE(line.services, 9);
    EXPECT_LE(line.services, 11);
}

TEST(IdleTest, PauseServicesAndMovesTheVirtualClockOn)
{
    TestPc machine;
    CountingLine line;
    machine.pc.attachLine(1, &line);
    line.services = 0;
    machine.pc.pause();
    EXPECT_EQ(line.services, 1);
    EXPECT_EQ(machine.clock.nowUs(), pc::VirtualClock::SPIN_US);
}

}  // namespace
