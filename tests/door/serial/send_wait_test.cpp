// A send to a caller whose line is full: the sysop's hot keys and the time limit act while it
// waits, with the internal driver and with the FOSSIL driver.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>

#include "door/console/local_console.h"
#include "door/io/key_input.h"
#include "door/serial/port.h"
#include "pc/fossil.h"
#include "tests/door/interrupt_log.h"
#include "tests/support/door_fixture.h"

namespace {

constexpr uint8_t SCAN_F2 = 60;
constexpr uint8_t SCAN_F7 = 65;
constexpr uint8_t SCAN_F10 = 68;
constexpr uint8_t HELD = '#';  // the byte the full line holds back
const std::string EJECT = "The SYSOP has terminated the game and is returning you to the BBS!";
const std::string CHAT_HEADER = " The SYSOP wants to chat with you.";

// A caller who does not read: the line's output stays full (CTS low) until roomWhen holds at
// a service, and a long stall counts as a lost carrier, as on the host's lines.
class FullLine : public CallerLine {
public:
    FullLine() { setClearToSend(false); }
    void service() override
    {
        if (++services_ == STALL_SERVICES) setCarrier(false);
        if (roomWhen && roomWhen()) setClearToSend(true);
    }

    std::function<bool()> roomWhen;

private:
    static constexpr int STALL_SERVICES = 200000;
    int services_ = 0;
};

struct DriverCase {
    const char* name;
    bool fossil;
};

void PrintTo(const DriverCase& driver, std::ostream* out) { *out << driver.name; }

class SendWait : public DoorFixture, public ::testing::WithParamInterface<DriverCase> {
protected:
    SendWait()
    {
        startClock(30);
        machine.pc.attachLine(1, &full);
        if (GetParam().fossil) {
            pc::installFossil(machine.pc);
            portSelectFossil(door);
            portOpen(door, 1);
        }
    }
    ~SendWait() override { machine.pc.attachLine(1, &line); }

    bool fossil() const { return GetParam().fossil; }
    std::string timePart() { return screenRow(25).substr(std::min<size_t>(73, screenRow(25).size())); }
    // The code the door ended with while the held byte waited; -1 when the send returned.
    int endCodeOfSend()
    {
        return endCode([&] { portSendChar(door, HELD); });
    }
    // What reached the caller, in order, of the texts given.
    bool sentInOrder(std::initializer_list<std::string> texts) const
    {
        size_t at = 0;
        for (const std::string& text : texts) {
            at = full.sent().find(text, at);
            if (at == std::string::npos) return false;
        }
        return true;
    }

    FullLine full;
};

TEST_P(SendWait, HotKeysActAndOrdinaryKeysStayForTheNextReader)
{
    pushExtendedKey(SCAN_F7);
    pushKey('a');
    pushExtendedKey(SCAN_F10);  // behind the ordinary key: it waits with it
    full.roomWhen = [&] { return timePart().starts_with("34:"); };
    EXPECT_EQ(endCodeOfSend(), -1);
    EXPECT_EQ(full.sent(), std::string(1, HELD));
    EXPECT_EQ(door.status.timeAdjust, 5);
    EXPECT_EQ(consoleReadKey(door), 'a');
    EXPECT_EQ(consoleReadKey(door), 0);
    EXPECT_EQ(consoleReadKey(door), SCAN_F10);
}

TEST_P(SendWait, F10EndsTheDoorAtOnceWithoutWaitingForTheLine)
{
    pushExtendedKey(SCAN_F10);
    EXPECT_EQ(endCodeOfSend(), 0);
    EXPECT_TRUE(full.carrier());  // not the stall's end
    // The UART's bytes reach the line past its bound; a full FOSSIL buffer takes none.
    EXPECT_EQ(sentInOrder({"\r\n\r\n", EJECT}), !fossil()) << full.sent();
    EXPECT_EQ(full.sent().find(static_cast<char>(HELD)), std::string::npos);
}

TEST_P(SendWait, TheTimeLimitEndsTheDoor)
{
    startClock(1);
    EXPECT_EQ(endCodeOfSend(), 0);
    EXPECT_TRUE(full.carrier());
    EXPECT_GE(machine.clock.nowUs(), 60'000'000u);
    EXPECT_EQ(full.sent(), fossil() ? "" : "\r\n");
}

TEST_P(SendWait, F2OpensASysopChatTheSysopTypesIntoAndLeaves)
{
    pushExtendedKey(SCAN_F2);
    for (uint8_t key : {'h', 'i', '\x1b'}) pushKey(key);
    pushExtendedKey(SCAN_F10);
    // The chat as it stood while it read the sysop's next key.
    bool typed = false;
    InterruptLog keyboard(machine.pc);
    keyboard.hook(0x16, true);
    keyboard.onCall = [&](const InterruptLog::Call&) {
        typed = typed || (screenRow(19).starts_with(CHAT_HEADER) && screenRow(20) == "\xAFhi");
    };
    EXPECT_EQ(endCodeOfSend(), 0);
    EXPECT_TRUE(typed);
    EXPECT_FALSE(door.status.sysopChatActive);
    EXPECT_EQ(sentInOrder({CHAT_HEADER, "hi\x1b", EJECT}), !fossil()) << full.sent();
}

// A hot key read by a key wait while the line is full: its eject does not wait either.
TEST_P(SendWait, AKeyWaitsEjectDoesNotWaitForTheFullLine)
{
    pushExtendedKey(SCAN_F10);
    EXPECT_EQ(endCode([&] { readKey(door); }), 0);
    EXPECT_TRUE(full.carrier());
    EXPECT_EQ(sentInOrder({EJECT}), !fossil()) << full.sent();
}

INSTANTIATE_TEST_SUITE_P(Drivers, SendWait,
                         ::testing::Values(DriverCase{"Internal", false}, DriverCase{"Fossil", true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
