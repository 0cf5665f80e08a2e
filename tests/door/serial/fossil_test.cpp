// The door's FOSSIL calls, seen at INT 14h by a recording driver, and through the machine's
// own FOSSIL driver to a scripted caller.
#include "door/serial/fossil.h"

#include <string>
#include <vector>

#include "pc/fossil.h"
#include "door/serial/port.h"
#include "tests/door/serial/serial_fixture.h"

namespace {

struct FossilCall {
    uint8_t function;
    uint8_t al;
    uint16_t bx;
    uint16_t dx;
};

// Answers every call as a FOSSIL driver with nothing waiting and carrier up would.
struct RecordingFossil {
    std::vector<FossilCall> calls;
    uint16_t initAnswer = pc::fossil::SIGNATURE;

    static void handle(void* context, pc::Registers& regs)
    {
        auto& self = *static_cast<RecordingFossil*>(context);
        self.calls.push_back({regs.ah(), regs.al(), regs.bx, regs.dx});
        if (regs.ah() == pc::fossil::INITIALISE) regs.ax = self.initAnswer;
        if (regs.ah() == pc::fossil::STATUS) regs.ax = 0x6088;
    }
    std::vector<uint8_t> functions() const
    {
        std::vector<uint8_t> list;
        for (const FossilCall& call : calls) list.push_back(call.function);
        return list;
    }
};

class FossilCallTest : public SerialFixture {
protected:
    FossilCallTest()
    {
        machine.pc.setVector(0x14, pc::FarPointer{&RecordingFossil::handle, &fossil});
        portSelectFossil(door);
    }
    RecordingFossil fossil;
};

using Functions = std::vector<uint8_t>;

struct SpeedCase {
    int32_t speedBps;
    uint8_t al;
};

class FossilSpeedTest : public FossilCallTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(FossilSpeedTest, SpeedGoesOutAsItsCode)
{
    portOpen(door, 1);
    fossil.calls.clear();
    portSetBaud(door, GetParam().speedBps);
    ASSERT_EQ(fossil.calls.size(), 1u);
    EXPECT_EQ(fossil.calls[0].function, pc::fossil::SET_SPEED);
    EXPECT_EQ(fossil.calls[0].al, GetParam().al);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, FossilSpeedTest,
    ::testing::Values(SpeedCase{300, 0x43}, SpeedCase{600, 0x63}, SpeedCase{1200, 0x83}, SpeedCase{2400, 0xA3},
                      SpeedCase{4800, 0xC3}, SpeedCase{9600, 0xE3}, SpeedCase{19200, 0x03}, SpeedCase{38400, 0x23},
                      SpeedCase{57600, 0x43}, SpeedCase{76800, 0x63}, SpeedCase{115200, 0x83},
                      SpeedCase{14400, 0x03}, SpeedCase{28800, 0x03}, SpeedCase{65536 + 300, 0x03}),
    [](const auto& test) { return "Bps" + std::to_string(test.param.speedBps); });

class FossilPortNumberTest : public FossilCallTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(FossilPortNumberTest, OpenDeinitialisesThenInitialisesOnPortMinusOne)
{
    const uint8_t port = GetParam();
    portOpen(door, port);
    EXPECT_EQ(door.port.fossilPort, port - 1);
    EXPECT_EQ(fossil.functions(), (Functions{pc::fossil::DEINITIALISE, pc::fossil::INITIALISE}));
    for (const FossilCall& call : fossil.calls) EXPECT_EQ(call.dx, port - 1);
    EXPECT_EQ(fossil.calls[1].bx, 0);
    EXPECT_TRUE(door.port.lastOpenOk);
}

INSTANTIATE_TEST_SUITE_P(Ports, FossilPortNumberTest, ::testing::Values(1, 4),
                         [](const auto& test) { return "Com" + std::to_string(test.param); });

TEST_F(FossilCallTest, NoSignatureMeansTheOpenFailed)
{
    fossil.initAnswer = 0x0400;
    portOpen(door, 1);
    EXPECT_FALSE(door.port.lastOpenOk);
}

TEST_F(FossilCallTest, PreopenedDriverIsOnlyPurgedAndNeverSetUpOrDeinitialised)
{
    door.port.fossilPreopened = true;
    fossil.initAnswer = 0;
    portOpen(door, 2);
    EXPECT_TRUE(door.port.lastOpenOk);
    portSetBaud(door, 38400);
    EXPECT_EQ(fossil.functions(), (Functions{pc::fossil::PURGE_OUTPUT, pc::fossil::PURGE_INPUT}));
    EXPECT_EQ(fossil.calls[0].dx, 1);
}

TEST_F(FossilCallTest, EachPortOperationMakesItsCall)
{
    portOpen(door, 1);
    fossil.calls.clear();
    portSendChar(door, 'x');
    EXPECT_EQ(portReceiveChar(door), 0);  // status says nothing waits: no receive call
    EXPECT_FALSE(portCharWaiting(door));
    EXPECT_TRUE(portCarrier(door));
    portDrainOutput(door);
    portPurgeOutput(door);
    portClose(door, 3);
    // A send asks for room first, then transmits with wait.
    EXPECT_EQ(fossil.functions(),
              (Functions{pc::fossil::STATUS, pc::fossil::TRANSMIT, pc::fossil::STATUS, pc::fossil::STATUS,
                         pc::fossil::STATUS, pc::fossil::FLUSH_OUTPUT, pc::fossil::PURGE_OUTPUT,
                         pc::fossil::DEINITIALISE}));
    EXPECT_EQ(fossil.calls[1].al, 'x');
    for (const FossilCall& call : fossil.calls) EXPECT_EQ(call.dx, 0);
}

// The machine's own driver on INT 14h.
class FossilDriverTest : public SerialFixture {
protected:
    FossilDriverTest() { pc::installFossil(machine.pc); }
    pc::Registers call(uint8_t function, uint16_t port, uint8_t al = 0)
    {
        pc::Registers regs;
        regs.setAh(function);
        regs.setAl(al);
        regs.dx = port;
        machine.pc.intr(0x14, regs);
        return regs;
    }
};

TEST_F(FossilDriverTest, InitialiseAnswersTheSignatureAndRaisesDtr)
{
    const pc::Registers regs = call(pc::fossil::INITIALISE, 0);
    EXPECT_EQ(regs.ax, pc::fossil::SIGNATURE);
    EXPECT_EQ(regs.bh(), pc::fossil::REVISION);
    EXPECT_EQ(regs.bl(), pc::fossil::PURGE_INPUT);
    EXPECT_TRUE(line1.dtr());
    call(pc::fossil::SET_DTR, 0, 0);
    EXPECT_FALSE(line1.dtr());
}

TEST_F(FossilDriverTest, StatusReportsDataCarrierAndRoomInTheOutputBuffer)
{
    EXPECT_EQ(call(pc::fossil::STATUS, 1).ax, 0x6088);
    line2.setClearToSend(false);  // the line's output is full
    EXPECT_EQ(call(pc::fossil::STATUS, 1).ax, 0x0088);
    line2.setClearToSend(true);
    line2.pushCallerBytes("z");
    EXPECT_EQ(call(pc::fossil::STATUS, 1).ax, 0x6188);
    line2.setCarrier(false);
    EXPECT_EQ(call(pc::fossil::STATUS, 1).ax, 0x6108);
    EXPECT_EQ(call(pc::fossil::RECEIVE, 1).al(), 'z');
}

TEST_F(FossilDriverTest, APortWithoutALineIsNoPort)
{
    EXPECT_EQ(call(pc::fossil::STATUS, 3).ax, 0);
    EXPECT_NE(call(pc::fossil::INITIALISE, 3).ax, pc::fossil::SIGNATURE);
    EXPECT_NE(call(pc::fossil::INITIALISE, 200).ax, pc::fossil::SIGNATURE);
}

TEST_F(FossilDriverTest, SetSpeedReachesTheLine)
{
    call(pc::fossil::SET_SPEED, 0, 0xE3);
    EXPECT_EQ(line1.lastSpeedBps(), 9600u);
    EXPECT_EQ(line1.lastLineControl(), 0x03);
    call(pc::fossil::SET_SPEED, 0, 0x1A);  // 19200, 7 data bits, even parity
    EXPECT_EQ(line1.lastSpeedBps(), 19200u);
    EXPECT_EQ(line1.lastLineControl(), 0x1A);
}

TEST_F(FossilDriverTest, ReceiveWithNoCallerLeftGivesUpTheWait)
{
    line1.setCarrier(false);
    EXPECT_EQ(call(pc::fossil::RECEIVE, 0).al(), 0);
}

// A line whose output is full until the caller has read for a few services.
class HoldingLine : public ScriptedLine {
public:
    HoldingLine() { setClearToSend(false); }
    void service() override { setClearToSend(++services_ >= 3); }
    int services() const { return services_; }

private:
    int services_ = 0;
};

TEST_F(FossilDriverTest, TransmitWithWaitHoldsWhileTheLineIsFull)
{
    HoldingLine holding;
    machine.pc.attachLine(4, &holding);
    call(pc::fossil::TRANSMIT, 3, 'x');
    EXPECT_GE(holding.services(), 3);
    EXPECT_EQ(holding.sent(), "x");
    machine.pc.attachLine(4, nullptr);
}

TEST_F(FossilDriverTest, PortLayerTalksToTheCallerOfPortMinusOne)
{
    portSelectFossil(door);
    portOpen(door, 2);
    ASSERT_TRUE(door.port.lastOpenOk);
    portSetBaud(door, 38400);
    EXPECT_EQ(line2.lastSpeedBps(), 38400u);
    for (char c : std::string("hi")) portSendChar(door, static_cast<uint8_t>(c));
    EXPECT_EQ(line2.sent(), "hi");
    EXPECT_EQ(line1.sent(), "");

    EXPECT_EQ(portReceiveChar(door), 0);
    line2.pushCallerBytes("ab");
    EXPECT_TRUE(portCharWaiting(door));
    EXPECT_EQ(portReceiveChar(door), 'a');
    portDrainOutput(door);
    EXPECT_EQ(line2.drainCalls(), 1);

    door.port.fossilPreopened = true;
    portOpen(door, 2);  // purges the input
    EXPECT_FALSE(portCharWaiting(door));
    line2.setCarrier(false);
    EXPECT_FALSE(portCarrier(door));
}

}  // namespace
