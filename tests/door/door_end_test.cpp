// The ends of the door: each path's text, exit code 0, and the exit handler run once after
// that text, closing the port only when it should.
#include "door/control/door_end.h"

#include <functional>
#include <string>
#include <vector>

#include "door/console/adapter.h"
#include "door/console/local_console.h"
#include "door/control/detection.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "pc/fossil.h"
#include "door/serial/port.h"
#include "tests/door/interrupt_log.h"
#include "tests/support/door_fixture.h"

namespace {

// The BBS's own exit handler, installed before the door's: it sees what the door left.
struct NextHandler {
    int runs = 0;
    bool portOpen = true;
    bool portMarkedOpen = true;
    std::string sentBefore;
    ScriptedLine* line = nullptr;
    Door* door = nullptr;

    static void run(void* context)
    {
        auto& next = *static_cast<NextHandler*>(context);
        ++next.runs;
        next.portOpen = next.door->uart.ports[0].open;
        next.portMarkedOpen = next.door->port.openedByStartup;
        next.sentBefore = next.line->sent();
        next.door->pc.setExitProc({});
    }
};

class DoorEnd : public DoorFixture {
public:
    DoorEnd()
    {
        startClock(30);
        next.line = &line;
        next.door = &door;
        machine.pc.setExitProc(pc::ExitProc{&NextHandler::run, &next});
        installDoorExitHandler(door);
        door.screen.savedVideoMode = consoleVideoMode(door);
        hideCursor(door);
    }
    bool shown(const std::string& text)
    {
        for (int row = 1; row <= 25; ++row) {
            if (screenRow(row).find(text) != std::string::npos) return true;
        }
        return false;
    }

    NextHandler next;
};

struct EndCase {
    const char* name;
    std::function<void(DoorEnd&)> arrange;
    std::function<void(Door&)> run;
    std::string sent;
    std::string shown;  // a text on the local screen
};

class EndPath : public DoorEnd, public ::testing::WithParamInterface<EndCase> {};

const std::string EJECT = "The SYSOP has terminated the game and is returning you to the BBS!";

const EndCase END_CASES[] = {
    {"CarrierLostWhileWaiting", [](DoorEnd& f) { f.line.setCarrier(false); }, [](Door& d) { waitKey(d); }, "",
     "Carrier Dropped, returning to BBS."},
    {"CarrierLostWhileWriting", [](DoorEnd& f) { f.line.setCarrier(false); }, [](Door& d) { writeLine(d, "hi"); }, "",
     "Carrier Dropped, returning to BBS."},
    {"CarrierLostAskingForRip", [](DoorEnd& f) { f.line.hangUpOn('!'); }, [](Door& d) { detectRip(d); },
     "\x1b[0;30m\r\n\x1b[!", "Carrier Dropped, returning to BBS."},
    {"F10", [](DoorEnd& f) { f.pushExtendedKey(68); }, [](Door& d) { readKey(d); }, "\r\n\r\n\x1b[1;37m" + EJECT + "\x1b[0m", EJECT},
    {"TimeUp", [](DoorEnd& f) { f.door.caller.timeLimit = 0; }, [](Door& d) { readKey(d); }, "\r\n", ""},
};

TEST_P(EndPath, EndsWithZeroAndRunsTheExitHandlerOnceAfterItsText)
{
    const EndCase& c = GetParam();
    c.arrange(*this);
    EXPECT_EQ(endCode([&] { c.run(door); }), 0);
    EXPECT_EQ(next.runs, 1);
    EXPECT_EQ(next.sentBefore, c.sent);
    EXPECT_FALSE(next.portOpen);  // closed by the door's handler, which ran first
    EXPECT_FALSE(next.portMarkedOpen);
    if (!c.shown.empty()) {
        EXPECT_TRUE(shown(c.shown));
    }
    EXPECT_FALSE(machine.pc.video().cursorHidden());
}

INSTANTIATE_TEST_SUITE_P(Paths, EndPath, ::testing::ValuesIn(END_CASES),
                         [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST_F(DoorEnd, TheCarrierMessageStandsOnTheLocalScreenAfterAnEmptyLine)
{
    consoleWrite(door, "text");
    line.setCarrier(false);
    endCode([&] { waitKey(door); });
    EXPECT_EQ(screenRow(1), "text");
    EXPECT_EQ(screenRow(2), "Carrier Dropped, returning to BBS.");
}

TEST_F(DoorEnd, TheExitHandlerPutsBackTheVideoModeFoundAtStartUp)
{
    door.screen.savedVideoMode = 3;
    consoleSetVideoMode(door, 1);
    line.setCarrier(false);
    EXPECT_EQ(endCode([&] { waitKey(door); }), 0);
    EXPECT_EQ(consoleVideoMode(door), 3);
    EXPECT_FALSE(machine.pc.video().cursorHidden());
}

TEST_F(DoorEnd, EjectWaitsHalfASecondBeforeTheEnd)
{
    uint64_t startUs = machine.clock.nowUs();
    ejectCaller(door);
    uint64_t elapsedUs = machine.clock.nowUs() - startUs;
    EXPECT_GE(elapsedUs, 500'000u);
    EXPECT_LT(elapsedUs, 600'000u);
    EXPECT_EQ(door.screen.currentForeground, 15);
    EXPECT_EQ(next.runs, 0);  // the caller of ejectCaller ends the door
}

struct PortCase {
    const char* name;
    bool localOnly;
    bool fossilPreopened;
    std::vector<uint8_t> fossilCalls;  // flush (08h) and de-initialise (05h) at the end
};

class PortAtTheEnd : public DoorEnd, public ::testing::WithParamInterface<PortCase> {};

const PortCase PORT_CASES[] = {
    {"Fossil", false, false, {pc::fossil::FLUSH_OUTPUT, pc::fossil::DEINITIALISE}},
    {"XFossilIsLeftToTheBbs", false, true, {pc::fossil::FLUSH_OUTPUT}},
    {"LocalModeLeavesThePortAlone", true, false, {}},
};

TEST_P(PortAtTheEnd, IsDrainedAndClosedOnlyWhenItShould)
{
    const PortCase& c = GetParam();
    pc::installFossil(machine.pc);
    door.port.fossilChosen = true;
    door.port.fossilPreopened = c.fossilPreopened;
    portSelectFossil(door);
    portOpen(door, 1);
    door.port.localOnly = c.localOnly;

    InterruptLog log(machine.pc);
    log.hook(0x14, true);
    pushExtendedKey(68);  // F10
    EXPECT_EQ(endCode([&] { readKey(door); }), 0);
    std::vector<uint8_t> calls;
    for (const InterruptLog::Call& call : log.calls) {
        uint8_t function = static_cast<uint8_t>(call.ax >> 8);
        if (function == pc::fossil::FLUSH_OUTPUT || function == pc::fossil::DEINITIALISE) calls.push_back(function);
    }
    EXPECT_EQ(calls, c.fossilCalls);
    EXPECT_EQ(next.runs, 1);
    EXPECT_TRUE(shown(EJECT));
}

INSTANTIATE_TEST_SUITE_P(Drivers, PortAtTheEnd, ::testing::ValuesIn(PORT_CASES),
                         [](const ::testing::TestParamInfo<PortCase>& p) { return std::string(p.param.name); });

TEST_F(DoorEnd, InLocalModeTheInternalPortIsNotClosed)
{
    door.port.localOnly = true;
    pushExtendedKey(68);
    EXPECT_EQ(endCode([&] { readKey(door); }), 0);
    EXPECT_TRUE(door.uart.ports[0].open);
    EXPECT_EQ(sent(), "");
}

}  // namespace
