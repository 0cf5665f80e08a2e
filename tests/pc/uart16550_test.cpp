// The 16550 model at its registers, with a scripted caller on the far side.
#include "pc/uart16550.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/caller_line.h"

using namespace pc::uart_reg;

namespace {

class Uart16550Test : public ::testing::Test {
protected:
    void SetUp() override { uart.attach(&line); }

    uint8_t read(uint8_t offset) { return uart.read(offset, nowUs); }
    void write(uint8_t offset, uint8_t value) { uart.write(offset, value, nowUs); }
    void program(uint16_t divisor)
    {
        write(LCR, LCR_DLAB | 0x03);
        write(RBR_THR, static_cast<uint8_t>(divisor & 0xFF));
        write(IER, static_cast<uint8_t>(divisor >> 8));
        write(LCR, 0x03);
    }

    CallerLine line;
    pc::Uart16550 uart;
    uint64_t nowUs = 0;
};

TEST_F(Uart16550Test, IirReportsCausesInPriorityOrderAndOut2GatesTheIrq)
{
    program(12);
    write(MCR, MCR_DTR | MCR_RTS);
    read(MSR);
    line.pushCallerBytes("A");
    line.setClearToSend(false);
    write(IER, IER_RECEIVED_DATA | IER_THR_EMPTY | IER_LINE_STATUS | IER_MODEM_STATUS);

    EXPECT_EQ(read(IIR), IIR_RECEIVED_DATA);
    EXPECT_FALSE(uart.irqLine());
    write(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    EXPECT_TRUE(uart.irqLine());

    EXPECT_EQ(read(RBR_THR), 'A');
    EXPECT_EQ(read(IIR), IIR_THR_EMPTY);
    // That read cleared the THRE cause.
    EXPECT_EQ(read(IIR), IIR_MODEM_STATUS);
    EXPECT_TRUE(uart.irqLine());
    read(MSR);
    EXPECT_EQ(read(IIR), IIR_NONE);
    EXPECT_FALSE(uart.irqLine());
}

TEST_F(Uart16550Test, AUartGivenNoSpeedLeavesTheLinesBytesToTheFossil)
{
    line.pushCallerBytes("AB");
    nowUs = 1'000'000;
    uart.advance(nowUs);
    EXPECT_EQ(read(LSR) & LSR_DATA_READY, 0);
    EXPECT_EQ(line.waitingCallerBytes(), 2u);
    program(12);
    EXPECT_EQ(read(RBR_THR), 'A');
}

TEST_F(Uart16550Test, ThrEmptyComesBackOnThrWriteAndOnReenablingTheInterrupt)
{
    program(12);
    write(IER, IER_THR_EMPTY);
    EXPECT_EQ(read(IIR), IIR_THR_EMPTY);
    EXPECT_EQ(read(IIR), IIR_NONE);

    write(RBR_THR, 'x');
    EXPECT_EQ(line.takeSent(), "x");
    EXPECT_EQ(read(LSR) & (LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY), LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY);
    EXPECT_EQ(read(IIR), IIR_THR_EMPTY);

    write(IER, 0);
    EXPECT_EQ(read(IIR), IIR_NONE);
    write(IER, IER_THR_EMPTY);
    EXPECT_EQ(read(IIR), IIR_THR_EMPTY);
}

TEST_F(Uart16550Test, PacedLineGetsThrEmptyBackOneCharacterTimeLater)
{
    line.setPaced(true);
    program(12);  // 9600 bit/s: 1042 us a character
    write(IER, IER_THR_EMPTY);
    read(IIR);

    write(RBR_THR, 'x');
    EXPECT_EQ(line.sent(), "x");
    EXPECT_EQ(read(LSR) & LSR_THR_EMPTY, 0);
    EXPECT_EQ(uart.nextEventUs(), 1042u);
    nowUs = 1041;
    EXPECT_EQ(read(IIR), IIR_NONE);
    nowUs = 1042;
    EXPECT_EQ(read(LSR) & (LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY), LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY);
    EXPECT_EQ(read(IIR), IIR_THR_EMPTY);
}

TEST_F(Uart16550Test, ModemLineChangesSetDeltasUntilMsrIsRead)
{
    write(IER, IER_MODEM_STATUS);
    write(MCR, MCR_OUT2);
    EXPECT_EQ(read(MSR), MSR_DCD | MSR_DSR | MSR_CTS);
    EXPECT_FALSE(uart.irqLine());

    line.setCarrier(false);
    uart.advance(nowUs);
    EXPECT_TRUE(uart.irqLine());
    EXPECT_EQ(read(IIR), IIR_MODEM_STATUS);
    EXPECT_EQ(read(MSR), MSR_DSR | MSR_CTS | MSR_DELTA_DCD);
    EXPECT_EQ(read(MSR), MSR_DSR | MSR_CTS);
    EXPECT_EQ(read(IIR), IIR_NONE);

    line.setClearToSend(false);
    EXPECT_EQ(read(MSR), MSR_DSR | MSR_DELTA_CTS);
}

// The model moves on only once something it looks at has changed; a change of the line's
// with no time passing is one.
TEST_F(Uart16550Test, WhatTheLineDoesAtTheSameInstantShowsAtTheNextAccess)
{
    program(12);
    write(IER, IER_MODEM_STATUS);
    write(MCR, MCR_OUT2);
    read(MSR);
    EXPECT_EQ(read(LSR) & LSR_DATA_READY, 0);
    line.pushCallerBytes("A");
    EXPECT_EQ(read(LSR) & LSR_DATA_READY, LSR_DATA_READY);

    line.setClearToSend(false);
    EXPECT_EQ(read(IIR), IIR_MODEM_STATUS);
    EXPECT_EQ(read(MSR) & (MSR_CTS | MSR_DELTA_CTS), MSR_DELTA_CTS);
    EXPECT_FALSE(uart.irqLine());

    // The caller hangs up as the byte written reaches them: the modem status interrupt is
    // up when the write returns.
    line.hangUpOn('x');
    write(RBR_THR, 'x');
    EXPECT_TRUE(uart.irqLine());
    EXPECT_EQ(read(MSR) & (MSR_DCD | MSR_DELTA_DCD), MSR_DELTA_DCD);
}

TEST_F(Uart16550Test, BurstEntersRbrOneCharacterTimeApartAndWaitsInTheLine)
{
    program(12);
    line.pushCallerBytes("0123456789");
    std::vector<uint64_t> entered;
    for (nowUs = 0; nowUs < 20'000 && entered.size() < 10; nowUs += 10) {
        if (!(read(LSR) & LSR_DATA_READY)) continue;
        EXPECT_EQ(read(RBR_THR), '0' + entered.size());
        entered.push_back(nowUs);
        EXPECT_EQ(line.waitingCallerBytes(), 10 - entered.size());
    }
    ASSERT_EQ(entered.size(), 10u);
    // The line's rhythm: byte i enters at its character time, within one poll of it.
    for (size_t i = 1; i < entered.size(); ++i) {
        EXPECT_GE(entered[i], entered[0] + i * 1042u);
        EXPECT_LT(entered[i], entered[0] + i * 1042u + 10u);
    }
}

TEST_F(Uart16550Test, ADoorThatReadsLateCatchesUpByAFifoFullAtMost)
{
    program(12);
    line.pushCallerBytes(std::string(40, 'x'));
    nowUs = 1'000'000;
    ASSERT_EQ(read(LSR) & LSR_DATA_READY, LSR_DATA_READY);
    read(RBR_THR);
    nowUs += 100 * 1042;  // the door was busy for a hundred character times
    int atOnce = 0;
    while (read(LSR) & LSR_DATA_READY) {
        read(RBR_THR);
        ++atOnce;
    }
    EXPECT_EQ(atOnce, 1 + 16 + 1);  // the byte held in RBR, a FIFO full, and the one due now
    nowUs += 1042;
    EXPECT_EQ(read(LSR) & LSR_DATA_READY, LSR_DATA_READY);
}

TEST_F(Uart16550Test, UnreadRbrHoldsTheNextByteBackRatherThanOverrunning)
{
    program(1);
    line.pushCallerBytes("ab");
    nowUs = 1'000'000;
    EXPECT_EQ(read(LSR) & LSR_DATA_READY, LSR_DATA_READY);
    EXPECT_EQ(uart.nextEventUs(), UINT64_MAX);
    EXPECT_EQ(read(RBR_THR), 'a');
    nowUs += 87;
    EXPECT_EQ(read(RBR_THR), 'b');
}

TEST_F(Uart16550Test, LineHearsTheFrameOnceTheLatchClosesAndTheModemControlLines)
{
    program(3);
    EXPECT_EQ(line.lastSpeedBps(), 38400u);
    EXPECT_EQ(line.lastLineControl(), 0x03);
    EXPECT_EQ(line.lineControlCalls(), 1);
    program(3);
    EXPECT_EQ(line.lineControlCalls(), 1);
    write(LCR, 0x1B);
    EXPECT_EQ(line.lastLineControl(), 0x1B);

    write(MCR, MCR_DTR | MCR_OUT2);
    EXPECT_TRUE(line.dtr());
    EXPECT_FALSE(line.rts());
    write(MCR, MCR_RTS);
    EXPECT_FALSE(line.dtr());
    EXPECT_TRUE(line.rts());
}

TEST_F(Uart16550Test, DivisorLatchScratchAndFifoBitsReadBack)
{
    write(LCR, LCR_DLAB);
    write(RBR_THR, 0x80);
    write(IER, 0x01);
    EXPECT_EQ(read(RBR_THR), 0x80);
    EXPECT_EQ(read(IER), 0x01);
    write(LCR, 0x03);
    EXPECT_EQ(uart.speedBps(), 300u);
    EXPECT_EQ(read(IER), 0x00);
    write(SCR, 0x5A);
    EXPECT_EQ(read(SCR), 0x5A);
    EXPECT_EQ(read(IIR), IIR_NONE);
    write(IIR, FCR_FIFO_ENABLE);  // as another program may leave it
    EXPECT_EQ(read(IIR), IIR_FIFO_ENABLED | IIR_NONE);
}

}  // namespace
