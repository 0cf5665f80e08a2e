// Key input: the wait loop's passes, the merging of both sides' keys, line editing and the
// type-ahead.
#include "door/io/key_input.h"

#include <string>

#include "door/console/local_console.h"
#include "door/io/output.h"
#include "door/serial/port.h"
#include "tests/door/interrupt_log.h"
#include "tests/support/door_fixture.h"

namespace {

class KeyInput : public DoorFixture {
protected:
    KeyInput() { startClock(30); }
    // The caller's bytes, already in the receive ring.
    void callerTyped(std::string_view bytes)
    {
        line.pushCallerBytes(bytes);
        machine.pc.delay(static_cast<uint32_t>(bytes.size() + 1));
    }
};

struct PassCase {
    bool statusLineOn;
    int releasesBeforeKey;
    int clockReads;  // two per status update
    int16_t idlePassesAfter;
};

TEST_F(KeyInput, TheWaitLoopCountsItsPasses)
{
    // Updates on pass 1 and every 1001 passes after; a slice every 100 idle passes.
    const PassCase cases[] = {{true, 11, 4, 101}, {false, 11, 0, 1101}};
    for (const PassCase& c : cases) {
        door.status.statusLineOn = c.statusLineOn;
        InterruptLog log(machine.pc);
        log.hook(0x28, false);
        log.hook(0x21, true);
        int releases = 0;
        log.onCall = [&](const InterruptLog::Call& call) {
            if (call.number == 0x28 && ++releases == c.releasesBeforeKey) pushKey('k');
        };
        EXPECT_EQ(waitKey(door), 'k');
        EXPECT_EQ(releases, c.releasesBeforeKey);
        EXPECT_EQ(log.count(0x21, 0x2C), c.clockReads);
        EXPECT_EQ(door.keys.idlePasses, c.idlePassesAfter);
        EXPECT_FALSE(door.keys.lastKeyRemote);
    }
}

TEST_F(KeyInput, EveryWaitUpdatesTheStatusLineOnItsFirstPass)
{
    InterruptLog log(machine.pc);
    log.hook(0x21, true);
    pushKey('x');
    EXPECT_EQ(waitKey(door), 'x');
    EXPECT_EQ(log.count(0x21, 0x2C), 2);
    EXPECT_EQ(door.keys.idlePasses, 1);
}

TEST_F(KeyInput, ALocalKeyInTheSamePassWinsOverTheCallersByte)
{
    callerTyped("r");
    pushKey('l');
    EXPECT_EQ(waitKey(door), 'l');
    EXPECT_TRUE(door.keys.lastKeyRemote);
    EXPECT_FALSE(keyWaiting(door));

    callerTyped("r");
    EXPECT_TRUE(keyWaiting(door));
    EXPECT_EQ(waitKey(door), 'r');
    EXPECT_TRUE(door.keys.lastKeyRemote);
}

TEST_F(KeyInput, CtrlAAndCtrlNAreNeverReturned)
{
    pushKey(1);
    pushKey(14);
    pushKey('Z');
    EXPECT_EQ(readKey(door), 'Z');
    callerTyped("\x01\x0eY");
    EXPECT_EQ(readKey(door), 'Y');
}

TEST_F(KeyInput, HotKeysActDuringTheWait)
{
    pushExtendedKey(65);  // F7
    pushKey('x');
    EXPECT_EQ(readKey(door), 'x');
    EXPECT_EQ(door.status.timeAdjust, 5);

    pushExtendedKey(60);  // F2: the sysop chat, ended by ESC
    pushKey(27);
    EXPECT_EQ(readKey(door), 3);
}

TEST_F(KeyInput, AWaitingKeyIsReadWithoutWaitingForAnother)
{
    pushExtendedKey(65);  // F7: consumed by the hot keys
    EXPECT_EQ(readWaitingKey(door), 0);
    EXPECT_EQ(door.status.timeAdjust, 5);
    callerTyped("\x01");
    EXPECT_EQ(readWaitingKey(door), 0);
    callerTyped("q");
    EXPECT_EQ(readWaitingKey(door), 'q');
    EXPECT_TRUE(door.keys.lastKeyRemote);
    EXPECT_EQ(readWaitingKey(door), 0);  // nothing waiting: one pass, no wait
}

TEST_F(KeyInput, TheSysopsWaitLeavesTheCallersBytesWaitingAndRunsTheHotKeys)
{
    door.status.statusLineOn = true;
    callerTyped("r");
    pushExtendedKey(66);  // F8
    pushKey('s');
    EXPECT_EQ(readKey(door, KeySource::Sysop), 's');
    EXPECT_EQ(door.status.timeAdjust, -5);
    EXPECT_FALSE(door.keys.lastKeyRemote);
    EXPECT_EQ(readKey(door), 'r');
}

struct LineCase {
    const char* name;
    std::string typed;
    uint16_t maxLength;
    std::string result;
    std::string sent;
};

TEST_F(KeyInput, ReadLineEditsTheLine)
{
    const LineCase cases[] = {
        {"backspace at an empty line", "\b\r", 80, "", "\r\n"},
        {"past the maximum", "abcdefg\b\r", 5, "abcd", "abcde\b \b\r\n"},
        {"bell and delete become blanks", "\x07\x7f\r", 80, "  ", "  \r\n"},
        {"tab is kept", "a\tb\r", 80, "a\tb", "a\tb\r\n"},
        {"Ctrl-A and Ctrl-N are dropped", "\x01x\x0e\r", 80, "x", "x\r\n"},
        {"the last 200 are kept", std::string(150, 'a') + std::string(60, 'b') + "\r", 250,
         std::string(140, 'a') + std::string(60, 'b'), std::string(150, 'a') + std::string(60, 'b') + "\r\n"},
    };
    for (const LineCase& c : cases) {
        callerTyped(c.typed);
        sent();
        EXPECT_EQ(readLine(door, c.maxLength, false), c.result) << c.name;
        EXPECT_EQ(sent(), c.sent) << c.name;
    }
}

TEST_F(KeyInput, TypeAheadAnswersComeBackWithoutWaiting)
{
    callerTyped("a;b;c\r");
    EXPECT_EQ(readLine(door, 80, false), "a");
    EXPECT_EQ(sent(), "a;b;c\r\n");
    EXPECT_EQ(readLine(door, 80, false), "b");
    EXPECT_EQ(sent(), "\x1b[1;37mb\x1b[0m");  // white, no line end
    EXPECT_EQ(readLine(door, 80, false), "c");
    EXPECT_TRUE(door.keys.typeAhead.empty());
}

TEST_F(KeyInput, AnEmptyAnswerWaitsForTyping)
{
    callerTyped("a;;b\rx\r");
    EXPECT_EQ(readLine(door, 80, false), "a");
    EXPECT_EQ(readLine(door, 80, false), "x");
    EXPECT_EQ(door.keys.typeAhead, "b");
    EXPECT_EQ(readLine(door, 80, false), "b");
}

TEST_F(KeyInput, TheLineFeedOfCrLfStartsTheNextAnswer)
{
    callerTyped("ab\r\ncd\r");
    EXPECT_EQ(readLine(door, 80, false), "ab");
    EXPECT_EQ(readLine(door, 80, false), " cd");
}

TEST_F(KeyInput, TypeAheadIsCutToTheMaximum)
{
    callerTyped("abcdef;ghijkl\r");  // ten characters are kept: abcdef;ghi
    EXPECT_EQ(readLine(door, 10, false), "abcdef");
    EXPECT_EQ(readLine(door, 2, false), "gh");
}

TEST_F(KeyInput, AFieldIsDrawnAndRedrawnInWhite)
{
    door.caller.inputField = true;
    consoleGotoXY(door, 10, 5);
    callerTyped("ab\r");
    EXPECT_EQ(readLine(door, 3, true), "ab");
    EXPECT_EQ(sent(), "\x1b[44m   \b\b\bab\x1b[1;37m\x1b[40m\b\bab \x1b[0m\r\n");
    EXPECT_EQ(screenRow(5), std::string(9, ' ') + "ab");
    for (int column = 10; column <= 12; ++column) EXPECT_EQ(attributeAt(column, 5), 0x0F) << column;

    door.caller.inputField = false;  // the door does not allow fields
    callerTyped("ab\r");
    EXPECT_EQ(readLine(door, 3, true), "ab");
    EXPECT_EQ(sent(), "ab\r\n");
}

TEST_F(KeyInput, AFieldOnABlankedScreenEndsAndReachesTheCallerAsOnAShownOne)
{
    door.caller.inputField = true;
    door.screen.localScreenOff = true;
    consoleGotoXY(door, 10, 5);
    callerTyped("ab\r");
    EXPECT_EQ(readLine(door, 3, true), "ab");
    EXPECT_EQ(sent(), "\x1b[44m   \b\b\bab\x1b[1;37m\x1b[40m\b\bab \x1b[0m\r\n");
}

}  // namespace
