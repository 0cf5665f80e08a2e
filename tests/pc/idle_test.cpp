// The idle service and the host service: what the machine does with its attachments while
// it waits, and how often it looks at them while it is busy.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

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

// A clock that says whether the descriptors it was given were ready, and keeps them.
class ReadinessClock : public pc::VirtualClock {
public:
    void waitForEvents(std::span<pc::WaitHandle> handles, uint64_t timeoutUs) override
    {
        VirtualClock::waitForEvents(handles, timeoutUs);
        watched.clear();
        for (pc::WaitHandle& handle : handles) {
            watched.push_back(handle.fd);
            handle.ready = ready;
        }
    }
    bool ready = false;
    std::vector<int> watched;  // at the last wait
};

// A line on a descriptor that counts the services that looked for input.
class ReadingLine : public ScriptedLine {
public:
    void service() override
    {
        if (!takeSkipRead()) ++reads;
    }
    pc::WaitHandle waitHandle() const override { return {9, false, true}; }
    int reads = 0;
};

struct DescriptorWaitCase {
    const char* name;
    bool line;   // the caller's line, else the sysop's console
    bool delay;  // else the idle service
    bool ready;
};

class DescriptorWait : public ::testing::TestWithParam<DescriptorWaitCase> {};

// Every wait, a delay's too, sleeps on the sysop's console and the caller's line and looks at
// each only when its descriptor woke: a look costs a system call (an accept, a poll of the
// terminal, a read of the line) and the wait already told whether anything came.
TEST_P(DescriptorWait, AnAttachmentIsReadOnlyWhenItsDescriptorWasReady)
{
    const DescriptorWaitCase& test = GetParam();
    ReadinessClock clock;
    pc::Pc machine(clock);
    FakeView view;
    view.fd = 7;
    ReadingLine line;
    if (test.line)
        machine.attachLine(1, &line);
    else
        machine.attachView(&view);
    const auto reads = [&] { return test.line ? line.reads : view.keyReads; };
    clock.ready = test.ready;
    if (test.delay)
        machine.delay(100);
    else
        machine.idle();
    EXPECT_EQ(clock.watched, std::vector<int>{test.line ? 9 : 7});
    EXPECT_EQ(reads(), test.ready ? 1 : 0);
    machine.serviceAttachments();  // a service of a busy door cannot know: it looks
    EXPECT_EQ(reads(), test.ready ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Idle, DescriptorWait,
                         ::testing::Values(DescriptorWaitCase{"ConsoleDelayQuiet", false, true, false},
                                           DescriptorWaitCase{"ConsoleDelayWoken", false, true, true},
                                           DescriptorWaitCase{"ConsoleIdleQuiet", false, false, false},
                                           DescriptorWaitCase{"ConsoleIdleWoken", false, false, true},
                                           DescriptorWaitCase{"LineDelayQuiet", true, true, false},
                                           DescriptorWaitCase{"LineDelayWoken", true, true, true},
                                           DescriptorWaitCase{"LineIdleQuiet", true, false, false},
                                           DescriptorWaitCase{"LineIdleWoken", true, false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(IdleTest, DelayIdlesUntilItsDeadlineInOneSleep)
{
    TestPc machine;
    FakeView view;
    machine.pc.attachView(&view);
    machine.pc.delay(15'000);
    EXPECT_EQ(machine.clock.nowUs(), 15'000'000u);
    EXPECT_EQ(machine.clock.waitCalls(), 1u);
    EXPECT_EQ(view.presents, 2) << "before and after the sleep";
}

TEST(IdleTest, DelayWakesForAPacedByteToLeave)
{
    TestPc machine;
    ScriptedLine line;
    line.setPaced(true);
    machine.pc.attachLine(1, &line);
    machine.pc.outb(0x3F8 + pc::uart_reg::LCR, pc::uart_reg::LCR_DLAB);
    machine.pc.outb(0x3F8, 12);  // 9600 bit/s: about 1 ms a character
    machine.pc.outb(0x3F8 + pc::uart_reg::LCR, 0x03);
    machine.pc.outb(0x3F8, 'A');
    machine.pc.delay(100);
    EXPECT_EQ(machine.clock.nowUs(), 100'000u);
    EXPECT_GE(machine.clock.waitCalls(), 2u) << "the byte's end cuts the sleep";
    EXPECT_NE(machine.pc.inb(0x3F8 + pc::uart_reg::LSR) & pc::uart_reg::LSR_THR_EMPTY, 0);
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

// A line with a service due: it holds what may be the start of a key sequence.
class DueLine : public CountingLine {
public:
    pc::WaitHandle waitHandle() const override { return {.fd = 9, .dueUs = 80'000}; }
};

TEST(IdleTest, IdleWakesWhenALineHasAServiceDue)
{
    TestPc machine;
    DueLine line;
    machine.pc.attachLine(1, &line);
    machine.pc.idle();
    EXPECT_EQ(machine.clock.nowUs(), 80'000u);
    EXPECT_EQ(machine.clock.waitCalls(), 1u);
    EXPECT_EQ(line.services, 2) << "the service that was due came after the sleep";
}

TEST(IdleTest, BusyRegisterAccessStillServicesAboutEveryMillisecond)
{
    TestPc machine;
    CountingLine line;
    machine.pc.attachLine(1, &line);
    line.services = 0;
    for (int i = 0; i < 10'000; ++i) {
        machine.clock.advance(1);
        machine.pc.inb(0x3FD);
    }
    EXPECT_GE(line.services, 9);
    EXPECT_LE(line.services, 10);
}

// A virtual clock that counts how often the machine reads it.
class CountingClock : public pc::VirtualClock {
public:
    uint64_t nowUs() override
    {
        ++reads;
        return pc::VirtualClock::nowUs();
    }
    int reads = 0;
};

TEST(IdleTest, PortAccessesReadTheHostClockOnlyNowAndThen)
{
    CountingClock clock;
    pc::Pc machine(clock);
    ScriptedLine line;
    machine.attachLine(1, &line);
    clock.reads = 0;
    for (int i = 0; i < 6400; ++i) {
        machine.outb(0x3F8, 'x');
        machine.inb(0x3FD);
    }
    EXPECT_LE(clock.reads, 12800 / 256 + 1);
}

TEST(IdleTest, APauseWithNothingToDoSleepsUntilSomethingCanChange)
{
    TestPc machine;
    CountingLine line;
    machine.pc.attachLine(1, &line);
    line.services = 0;
    machine.pc.pause();
    EXPECT_EQ(machine.clock.waitCalls(), 1u);
    EXPECT_GE(line.services, 1);
    EXPECT_GT(machine.clock.nowUs(), 0u);
    EXPECT_LE(machine.clock.nowUs(), 10'000u) << "a serial line's CTS is looked at often";
}

// Busy-wait loops that never end by themselves: every pass sleeps, none spins.
struct StuckWait {
    const char* name;
    uint16_t port;  // polled until a bit of it clears (or sets)
    uint8_t bit;
    bool untilSet;
    bool clearToSend;
};

void PrintTo(const StuckWait& wait, std::ostream* out) { *out << wait.name; }

class StuckWaits : public ::testing::TestWithParam<StuckWait> {};

TEST_P(StuckWaits, SleepOnEveryPass)
{
    TestPc machine;
    ScriptedLine line;
    line.setClearToSend(GetParam().clearToSend);
    machine.pc.attachLine(1, &line);
    int passes = 0;
    for (; passes < 100; ++passes) {
        const bool set = (machine.pc.inb(GetParam().port) & GetParam().bit) != 0;
        if (set == GetParam().untilSet) break;
        machine.pc.pause();
    }
    EXPECT_EQ(passes, 100);
    EXPECT_EQ(machine.clock.waitCalls(), 100u);
    EXPECT_GE(machine.clock.nowUs(), 100u * 1000) << "each pass slept";
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StuckWaits,
    ::testing::Values(StuckWait{"NoUartAtTheAddressReadsFFForever", 0x3E8 + pc::uart_reg::IER, pc::uart_reg::IER_THR_EMPTY,
                                false, true},
                      StuckWait{"ClearToSendNeverComes", 0x3F8 + pc::uart_reg::MSR, pc::uart_reg::MSR_CTS, true, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(IdleTest, APauseWhoseInterruptDidWorkDoesNotSleep)
{
    TestPc machine;
    ScriptedLine line;
    machine.pc.attachLine(1, &line);
    struct Received {
        pc::Pc* pc;
        std::string bytes;
    } received{&machine.pc, ""};
    machine.pc.setVector(0x0C, pc::FarPointer{[](void* context, pc::Registers&) {
                                                  auto& r = *static_cast<Received*>(context);
                                                  r.bytes.push_back(static_cast<char>(r.pc->inb(0x3F8)));
                                                  r.pc->outb(0x20, 0x20);
                                              },
                                              &received});
    machine.pc.outb(0x21, 0xEF);  // IRQ 4 unmasked
    machine.pc.outb(0x3F8 + pc::uart_reg::LCR, pc::uart_reg::LCR_DLAB);
    machine.pc.outb(0x3F8, 1);
    machine.pc.outb(0x3F8 + pc::uart_reg::LCR, 0x03);
    machine.pc.outb(0x3F8 + pc::uart_reg::MCR, pc::uart_reg::MCR_OUT2);
    machine.pc.outb(0x3F8 + pc::uart_reg::IER, pc::uart_reg::IER_RECEIVED_DATA);
    line.pushCallerBytes("A");
    machine.pc.pause();
    EXPECT_EQ(received.bytes, "A");
    EXPECT_EQ(machine.clock.waitCalls(), 0u);
}

// The door's clock on the status row: it reads the time of day, then releases its time slice
// ten times before it reads it again.
TEST(IdleTest, ADoorThatKeepsAClockSleepsUntilItsNextSecond)
{
    TestPc machine;
    machine.clock.setLocalTime(pc::LocalTime{.year = 1995, .month = 5, .day = 3, .hour = 12, .minute = 0, .second = 7, .hundredths = 40});
    for (int second = 8; second < 12; ++second) {
        pc::Registers regs;
        regs.setAh(0x2C);
        machine.pc.intr(0x21, regs);
        ASSERT_EQ(regs.dh(), second - 1);
        const uint64_t waitsBefore = machine.clock.waitCalls();
        for (int release = 0; release < 10; ++release) machine.pc.idle();
        EXPECT_EQ(machine.clock.waitCalls(), waitsBefore + 1) << "one sleep a second";
        regs.setAh(0x2C);
        machine.pc.intr(0x21, regs);
        EXPECT_EQ(regs.dh(), second);
        EXPECT_LE(regs.dl(), 1) << "woken at the start of the second";
    }
}

TEST(IdleTest, ReleasesThatNeverReadTheClockStillSleep)
{
    for (const bool clockRead : {false, true}) {
        TestPc machine;
        if (clockRead) {
            pc::Registers regs;
            regs.setAh(0x2C);
            machine.pc.intr(0x21, regs);
        }
        for (int release = 0; release < 100; ++release) machine.pc.idle();
        // A few releases on the way to a reading of the clock that never comes, then sleeps.
        EXPECT_GE(machine.clock.waitCalls(), clockRead ? 60u : 100u) << clockRead;
        EXPECT_GE(machine.clock.nowUs(), clockRead ? 60'000'000u : 100'000'000u) << clockRead;
    }
}

}  // namespace

// A view whose watcher comes and goes as the test says.
class WatchedView : public FakeView {
public:
    bool watching = false;
    bool watched() const override { return watching; }
};

struct ClockSleepCase {
    const char* name;
    bool view;
    bool watched;
    bool minuteMark;                  // the door's time limit turns at second 30 of each minute
    std::vector<uint8_t> readSeconds;  // what the door's readings show, one sleep apart
};

void PrintTo(const ClockSleepCase& test, std::ostream* out) { *out << test.name; }

class ClockSleeps : public ::testing::TestWithParam<ClockSleepCase> {};

// The door keeps a clock on the status row: it reads the time of day, then releases its time
// slice ten times before it reads it again. While somebody watches, the row counts seconds;
// while nobody does, only the minutes of the time limit matter.
TEST_P(ClockSleeps, FollowTheSecondsOnlyWhileSomebodyWatches)
{
    const ClockSleepCase& test = GetParam();
    TestPc machine;
    WatchedView view;
    view.watching = test.watched;
    if (test.view) machine.pc.attachView(&view);
    if (test.minuteMark) machine.pc.setMinuteMark(30);
    machine.clock.setLocalTime(pc::LocalTime{.year = 1995, .month = 5, .day = 3, .hour = 12, .minute = 0, .second = 7, .hundredths = 40});
    pc::Registers regs;
    regs.setAh(0x2C);
    machine.pc.intr(0x21, regs);
    for (uint8_t second : test.readSeconds) {
        const uint64_t waitsBefore = machine.clock.waitCalls();
        for (int release = 0; release < 10; ++release) machine.pc.idle();
        EXPECT_EQ(machine.clock.waitCalls(), waitsBefore + 1) << "one sleep between readings";
        regs.setAh(0x2C);
        machine.pc.intr(0x21, regs);
        EXPECT_EQ(regs.dh(), second);
        EXPECT_LE(regs.dl(), 1) << "woken at the start of the second";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Idle, ClockSleeps,
    ::testing::Values(ClockSleepCase{"Watched", true, true, true, {8, 9, 10, 11}},
                      ClockSleepCase{"Unwatched", true, false, true, {30, 30, 30}},
                      ClockSleepCase{"NoView", false, false, true, {30, 30, 30}},
                      ClockSleepCase{"UnwatchedWithoutMark", true, false, false, {8, 9, 10}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(IdleTest, ASleepWithNothingDueHasNoTimeout)
{
    for (const bool withLine : {false, true}) {
        TestPc machine;
        ScriptedLine line;
        if (withLine) machine.pc.attachLine(1, &line);
        machine.pc.idle();
        EXPECT_EQ(machine.clock.waitCalls(), 1u) << withLine;
        EXPECT_EQ(machine.clock.lastTimeoutUs(), pc::NO_TIMEOUT) << withLine;
    }
}

// A clock during whose sleep a console attaches.
class AttachingClock : public pc::VirtualClock {
public:
    void waitForEvents(std::span<pc::WaitHandle> handles, uint64_t timeoutUs) override
    {
        VirtualClock::waitForEvents(handles, timeoutUs);
        if (view != nullptr) view->watching = true;
    }
    WatchedView* view = nullptr;
};

// A console that attaches to a door nobody watched sees, in its first frame, the status row
// drawn after its arrival: the row stood still since the last minute.
TEST(IdleTest, TheFirstFrameOfAConsoleWaitsForTheDoorsNextReadingOfTheClock)
{
    AttachingClock clock;
    pc::Pc machine(clock);
    WatchedView view;
    machine.attachView(&view);
    machine.setMinuteMark(0);
    clock.setLocalTime(pc::LocalTime{.year = 1995, .month = 5, .day = 3, .hour = 12, .minute = 0, .second = 20});
    pc::Registers regs;
    regs.setAh(0x2C);
    machine.intr(0x21, regs);
    clock.view = &view;
    machine.idle();  // sleeps to the minute; the console attaches meanwhile
    clock.view = nullptr;
    const int presentsAtWake = view.presents;
    machine.idle();                // releases on the way to the clock: no sleep, no frame
    machine.serviceAttachments();  // a busy door's service
    EXPECT_EQ(view.presents, presentsAtWake);
    regs.setAh(0x2C);
    machine.intr(0x21, regs);  // the door draws its status row
    machine.idle();
    EXPECT_GT(view.presents, presentsAtWake);
    EXPECT_LE(clock.lastTimeoutUs(), 1'000'000u) << "from now on the row counts seconds";
}
