// ANSI file display: which file is shown, its bytes on both sides, and the keys that pause
// and abort it.
#include "door/io/display_file.h"

#include <string>
#include <vector>

#include "door/console/local_console.h"
#include "pc/fossil.h"
#include "door/serial/port.h"
#include "tests/door/interrupt_log.h"
#include "tests/support/door_fixture.h"

namespace {

class DisplayFile : public DoorFixture {
protected:
    DisplayFile()
    {
        door.status.statusLineOn = false;
        door.caller.displayLevel = 3;
    }
};

struct ChoiceCase {
    const char* name;
    std::vector<std::string> extensions;  // the files present; each holds its own name
    uint8_t displayLevel;
    std::string shown;                    // the file's extension, or the missing line
};

TEST_F(DisplayFile, TriesTheExtensionsOfTheDisplayLevelDownToNone)
{
    const ChoiceCase cases[] = {
        {"ANS before ASC", {".ANS", ".ASC", ""}, 3, ".ANS"},
        {"ASC before the bare name", {".ASC", ""}, 3, ".ASC"},
        {"the bare name", {""}, 3, ""},
        {"level 2 does not look for ANS", {".ANS", ""}, 2, ""},
        {"level 5 tries ANS", {".ANS", ".MUS"}, 5, ".ANS"},
        {"level 4 tries MUS", {".ANS", ".MUS"}, 4, ".MUS"},
        {"a level past the table", {".ASC", ".ANS"}, 9, ".ANS"},
        {"nothing at all", {}, 3, "missing"},
    };
    int number = 0;
    for (const ChoiceCase& c : cases) {
        std::string base = "PAGE" + std::to_string(++number);
        for (const std::string& extension : c.extensions) machine.writeFile(base + extension, base + extension);
        door.caller.displayLevel = c.displayLevel;
        displayFile(door, base);
        std::string expected = c.shown == "missing" ? "File " + base + " missing - please inform sysop\r\n" : base + c.shown;
        EXPECT_EQ(sent(), expected) << c.name;
    }
    machine.writeFile("ERROR", "the sysop's error screen");
    displayFile(door, "PAGE0");
    EXPECT_EQ(sent(), "the sysop's error screen");
}

TEST_F(DisplayFile, ANameWithADotIsUsedAsItIs)
{
    machine.writeFile("ART/PHOTO1.ANS", "photo");
    machine.writeFile("ART/PHOTO1.ANS.ANS", "wrong");
    displayFile(door, "C:\\ART\\PHOTO1.ANS");
    EXPECT_EQ(sent(), "photo");
    displayFile(door, "C:\\ART\\PHOTO2.ANS");
    EXPECT_EQ(sent(), "File C:\\ART\\PHOTO2.ANS missing - please inform sysop\r\n");
}

TEST_F(DisplayFile, TheBytesGoOutUnchangedAndLocallyThroughTheInterpreter)
{
    std::string art = "\x1b[1;33mHi\x1b[0m";
    for (int i = 0; i < 300; ++i) art += static_cast<char>('a' + i % 26);  // more than a block
    machine.writeFile("ART.ANS", art + "\x1a" + "trailer");
    door.screen.currentForeground = 14;
    displayFile(door, "ART");
    EXPECT_EQ(sent(), art + "\x1b[0m");  // then the default foreground again
    EXPECT_EQ(screenRow(1).substr(0, 4), "Hiab");
    EXPECT_EQ(attributeAt(1, 1), 0x0E);
    EXPECT_FALSE(door.screen.ansiLocal);
    EXPECT_EQ(door.screen.currentForeground, 7);
}

TEST_F(DisplayFile, AnEmptyFileSendsNothingButTheColourReset)
{
    machine.writeFile("EMPTY.ANS", "");
    displayFile(door, "EMPTY");
    EXPECT_EQ(sent(), "");
    door.screen.currentForeground = 12;
    displayFile(door, "EMPTY");
    EXPECT_EQ(sent(), "\x1b[0m");
}

struct KeyCase {
    const char* name;
    std::string callerKeys;
    std::string sent;
};

TEST_F(DisplayFile, CtrlSPausesAndCtrlCOrCtrlKAborts)
{
    machine.writeFile("TEXT.ANS", "abcdef");
    const KeyCase cases[] = {
        {"a letter is consumed", "q", "abcdef"},
        {"Ctrl-S waits for the next key", "\x13x", "abcdef"},
        {"Ctrl-C aborts", "\x03", "\r\n"},
        {"Ctrl-K aborts", "\x0b", "\r\n"},
        {"Ctrl-S then Ctrl-C aborts", "\x13\x03", "\r\n"},
    };
    for (const KeyCase& c : cases) {
        line.pushCallerBytes(c.callerKeys);
        machine.pc.delay(5);  // in the receive ring before the first byte
        door.screen.currentForeground = 12;
        displayFile(door, "TEXT");
        EXPECT_EQ(sent(), c.sent + (c.sent == "\r\n" ? "" : "\x1b[0m")) << c.name;
        EXPECT_EQ(door.screen.currentForeground, c.sent == "\r\n" ? 12 : 7) << c.name;
        EXPECT_FALSE(door.screen.ansiLocal) << c.name;
        EXPECT_EQ(line.waitingCallerBytes(), 0u) << c.name;
    }
}

TEST_F(DisplayFile, AnAbortPurgesWhatTheFossilStillHolds)
{
    machine.writeFile("TEXT.ANS", "abcdef");
    pc::installFossil(machine.pc);
    portSelectFossil(door);
    portOpen(door, 1);
    InterruptLog log(machine.pc);
    log.hook(0x14, true);
    pushKey(3);  // the sysop's Ctrl-C
    displayFile(door, "TEXT");
    EXPECT_EQ(log.count(0x14, pc::fossil::PURGE_OUTPUT), 1);
    EXPECT_EQ(sent(), "\r\n");
}

// F2 in the middle of an escape sequence: the sysop chat draws its own text, not the rest of
// the file's sequence. The chat's key 3 then ends the display, as Ctrl-C.
TEST_F(DisplayFile, AHotKeyInsideASequenceDrawsTheDoorsOwnText)
{
    machine.writeFile("TEXT.ANS", "\x1b[5;7Hx");
    bool seen = false;
    line.onByteSent = [&](uint8_t byte) {
        if (byte == '[') {
            pushExtendedKey(60);  // F2, then a mark and ESC typed in the chat
            pushKey('~');
            pushKey(27);
        }
        if (byte == '~') seen = screenRow(19) == " The SYSOP wants to chat with you.       [ESC] to exit.";
    };
    displayFile(door, "TEXT");
    EXPECT_TRUE(seen);
    EXPECT_TRUE(sent().ends_with("\r\n"));
    EXPECT_FALSE(door.screen.ansiLocal);
}

}  // namespace
