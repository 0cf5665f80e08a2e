// The sysop chat of F2: its layout, the colours of both sides, the half-screen clearing and
// the word wrap.
#include "door/control/sysop_chat.h"

#include <string>

#include "door/console/local_console.h"
#include "door/control/status_line.h"
#include "door/io/output.h"
#include "tests/support/door_fixture.h"

namespace {

const std::string PROMPT = "\xAF";
constexpr char MARK = '~';

class SysopChat : public DoorFixture {
protected:
    SysopChat()
    {
        door.status.statusLineOn = false;
        for (int row = 1; row <= 24; ++row) {
            consoleGotoXY(door, 1, row);
            consoleWrite(door, "app");
        }
        // The screen as it stood when the mark reached the caller, before it was drawn.
        line.onByteSent = [this](uint8_t byte) {
            if (byte == MARK) seen = machine.pc.video();
        };
    }
    // A chat of the caller's keys, ended by the caller's ESC.
    void chat(std::string_view callerKeys)
    {
        line.pushCallerBytes(callerKeys);
        line.pushCallerBytes("\x1b");
        sysopChat(door);
    }
    std::string seenRow(int row) { return screenRowText(seen, row); }

    pc::VideoState seen;
};

TEST_F(SysopChat, OpensWithTheBarAndAPrompt)
{
    chat(std::string(1, MARK));
    EXPECT_EQ(seenRow(18), "app");
    EXPECT_EQ(seenRow(19), " The SYSOP wants to chat with you.       [ESC] to exit.");
    EXPECT_EQ(seen.attribute(79, 18), 0x60);  // the bar runs to the end of the row
    EXPECT_EQ(seenRow(20), PROMPT);
    for (int row = 21; row <= 24; ++row) EXPECT_EQ(seenRow(row), "") << row;
    EXPECT_TRUE(sent().starts_with("\x1b[19;1f\x1b[30;43m The SYSOP wants to chat with you.       [ESC] to exit.\x1b[K\x1b[0m"));
}

TEST_F(SysopChat, EscIsEchoedAndTheRowsAreClearedInGreyOnBlack)
{
    pushKey(27);
    sysopChat(door);
    EXPECT_TRUE(sent().ends_with("\x1b\x1b[0m\x1b[19;1f\x1b[K\x1b[20;1f\x1b[K\x1b[21;1f\x1b[K\x1b[22;1f\x1b[K\x1b[23;1f\x1b[K\x1b[24;1f\x1b[K"));
    for (int row = 19; row <= 24; ++row) EXPECT_EQ(screenRow(row), "") << row;
    EXPECT_EQ(attributeAt(80, 19), 0x07);
    EXPECT_EQ(screenRow(18), "app");
}

TEST_F(SysopChat, EachSideTypesInItsColourAndTheChangeIsSentOncePerSide)
{
    bool chatOpen = false;  // the bar has its own letters
    int callerEchoes = 0;
    line.onByteSent = [&](uint8_t byte) {
        if (byte == 0xAF) chatOpen = true;
        if (byte == 'a' && chatOpen && ++callerEchoes == 2) pushKey('b');
        if (byte == 'b') line.pushCallerBytes("\x1b");
    };
    line.pushCallerBytes("aa");
    sysopChat(door);
    std::string received = sent();
    EXPECT_NE(received.find(PROMPT + "\x1b[1;36m\x1b[33maa\x1b[36mb\x1b[33m\x1b"), std::string::npos) << received;
}

TEST_F(SysopChat, EnterFillsOneHalfOfTheAreaAndClearsTheOther)
{
    chat(std::string("1111\r2\r3\r4\r5\r6\r7\r8\r9") + MARK);
    EXPECT_EQ(seenRow(19), PROMPT + "6");  // the bar is gone
    EXPECT_EQ(seenRow(20), PROMPT + "7");
    EXPECT_EQ(seenRow(21), PROMPT + "8");
    EXPECT_EQ(seenRow(22), PROMPT + "9");
    EXPECT_EQ(seenRow(23), "");
    EXPECT_EQ(seenRow(24), "");
}

TEST_F(SysopChat, EnterOnTheLastRowsGoesOnAsTheHalvesSay)
{
    chat(std::string("1\r2\r3\r4\r5") + MARK);
    EXPECT_EQ(seenRow(21), PROMPT + "2");
    EXPECT_EQ(seenRow(22), PROMPT + "3");  // Enter on row 21: the lower half, cleared
    EXPECT_EQ(seenRow(23), PROMPT + "4");
    EXPECT_EQ(seenRow(24), PROMPT + "5");
}

struct WrapCase {
    const char* name;
    std::string keys;
    std::string row20;
    std::string row21;
};

TEST_F(SysopChat, AWordPastColumn75MovesToTheNextRow)
{
    const WrapCase cases[] = {
        {"the partial word is carried", std::string(70, 'x') + " HELLO", PROMPT + std::string(70, 'x'), "HELLO"},
        {"no blank: a plain break", std::string(80, 'x'), PROMPT + std::string(74, 'x'), std::string(6, 'x')},
        {"backspace shortens the word", std::string(68, 'x') + " HELL\bOK", PROMPT + std::string(68, 'x'), "HELOK"},
    };
    for (const WrapCase& c : cases) {
        chat(c.keys + MARK);
        EXPECT_EQ(seenRow(20), c.row20) << c.name;
        EXPECT_EQ(seenRow(21), c.row21) << c.name;
    }
}

TEST_F(SysopChat, AWrapOnABlankedScreenEnds)
{
    door.screen.localScreenOff = true;
    chat(std::string(70, 'x') + " HELLO");
    std::string received = sent();
    EXPECT_NE(received.find("L\b \b\b \b\b \b\r\nHEL"), std::string::npos) << received;
}

TEST_F(SysopChat, F2DuringTheChatIsRefused)
{
    door.status.sysopChatActive = true;
    EXPECT_EQ(handleHotKey(door, 2), 0);
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(door.status.sysopChatActive);
}

}  // namespace
