// The chat as a whole call lives it: both panes typed, every command, and the ways it ends.
#include <gtest/gtest.h>

#include "tests/e2e/door_steps.h"

namespace {

constexpr std::string_view SIGN_OFF = "[QUENDRIx]  version 1.0  The Vantorel";

// Waits until the caller has received text since the mark (a size of callerBytes()).
bool callerReceived(DoorProcess& door, size_t mark, std::string_view text)
{
    return door.waitFor([&] { return door.callerBytes().find(text, mark) != std::string::npos; });
}

bool paneRowIs(DoorProcess& door, int column, int row, std::string_view text)
{
    return door.waitFor([&] {
        return cellsAt(door.callerScreen(), column, row, text.size()) == text &&
               cellsAt(door.sysopScreen(), column, row, text.size()) == text;
    });
}

bool paneBlank(const VtScreen& screen, int left, int right)
{
    for (int row = 12; row <= 21; ++row) {
        if (cellsAt(screen, left, row, static_cast<size_t>(right - left + 1)).find_first_not_of(' ') != std::string::npos) {
            return false;
        }
    }
    return true;
}

// Rows where both screens must show the same cells.
void expectSameRows(DoorProcess& door, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        EXPECT_EQ(door.callerScreen().rowText(row), door.sysopScreen().rowText(row)) << "row " << row;
    }
}

class Chat : public ::testing::Test {
protected:
    Chat()
    {
        directory.write("SHELL.SH", "#!/bin/sh\necho SHELL IS HERE\nread answer\n");
        directory.makeExecutable("SHELL.SH");
        directory.write("FAKESZ", "#!/bin/sh\necho \"ARGS:$*\"\n");
        directory.makeExecutable("FAKESZ");
    }
    DoorDirectory directory;
};

TEST_F(Chat, AWholeCallTypesBothPanesRunsEveryCommandAndExits)
{
    directory.setConfig(14, "C:\\FAKESZ");
    DoorProcess door(directory, DoorOptions().with("QUENDRIX_SHELL", (directory.path() / "SHELL.SH").string()));
    ASSERT_TRUE(reachChat(door, "H")) << door.callerScreen().dump();
    // The key that answered the page is the sysop's first key.
    door.typeSysop("ello");
    ASSERT_TRUE(paneRowIs(door, 3, 13, "Hello")) << door.callerScreen().dump();
    door.typeCaller("Hi sysop");
    ASSERT_TRUE(paneRowIs(door, 42, 12, "Hi sysop")) << door.callerScreen().dump();
    EXPECT_EQ(door.callerScreen().foreground(42, 12), 7);
    expectSameRows(door, 11, 23);

    // Quitting is not the caller's to do here: the line stays as text.
    door.typeCaller("\r/quit\r");
    ASSERT_TRUE(paneRowIs(door, 42, 13, "/quit"));
    door.typeCaller("/cls\r");
    ASSERT_TRUE(door.waitFor([&] { return paneBlank(door.callerScreen(), 42, 78); })) << door.callerScreen().dump();
    EXPECT_TRUE(paneRowIs(door, 3, 13, "Hello"));
    size_t mark = door.callerBytes().size();
    door.typeCaller("/photo\r");
    ASSERT_TRUE(callerReceived(door, mark, "Photo "));
    mark = door.callerBytes().size();
    door.typeCaller("/tag\r");
    ASSERT_TRUE(callerReceived(door, mark, fixture::TAGLINE));

    door.typeSysop("\r/cls\r");
    ASSERT_TRUE(door.waitFor([&] { return paneBlank(door.sysopScreen(), 3, 38); })) << door.sysopScreen().dump();
    EXPECT_TRUE(door.waitFor([&] { return paneBlank(door.callerScreen(), 3, 38); })) << door.callerScreen().dump();
    mark = door.callerBytes().size();
    door.typeSysop("/photo\r");
    ASSERT_TRUE(callerReceived(door, mark, "Photo "));
    mark = door.callerBytes().size();
    door.typeSysop("/tag\r");
    ASSERT_TRUE(callerReceived(door, mark, fixture::TAGLINE));
    EXPECT_TRUE(paneRowIs(door, 31, 23, fixture::TAGLINE));
    EXPECT_EQ(door.callerScreen().foreground(31, 23), 3);

    // The slide show: each photo until a key from either side; a 255 does not end the chat.
    mark = door.callerBytes().size();
    door.typeSysop("/movie\r");
    ASSERT_TRUE(callerReceived(door, mark, "Photo "));
    size_t first = door.callerBytes().size();
    door.typeCaller("\xFF");
    ASSERT_TRUE(callerReceived(door, first, "Photo "));
    door.typeSysop("m");
    EXPECT_NE(door.callerBytes().find("Photo one", mark), std::string::npos);
    EXPECT_NE(door.callerBytes().find("Photo two", mark), std::string::npos);

    // The chat still takes keys after the show: the door did not end on the 255.
    door.typeSysop("Mess");
    ASSERT_TRUE(paneRowIs(door, 3, 15, "Mess")) << door.callerScreen().dump();
    EXPECT_FALSE(door.waitExit(Millis(0)));
    mark = door.callerBytes().size();
    door.typeSysop("\r/reset\r");
    ASSERT_TRUE(chatShown(door, mark));
    EXPECT_EQ(cellsAt(door.callerScreen(), 3, 15, 4), "    ");

    door.typeSysop("/dos\r");
    ASSERT_TRUE(door.waitForCaller(fixture::SHELL_NOTICE)) << door.callerScreen().dump() << door.sysopScreen().dump();
    ASSERT_TRUE(door.waitForSysop("SHELL IS HERE")) << door.sysopScreen().dump();
    mark = door.callerBytes().size();
    door.typeSysop("\r");
    ASSERT_TRUE(chatShown(door, mark));

    door.typeSysop("/upload\r");
    ASSERT_TRUE(door.waitForSysop("Give file:")) << door.sysopScreen().dump();
    EXPECT_FALSE(door.callerScreen().contains("Give file"));
    door.typeSysop("HELLO.TXT\r");
    ASSERT_TRUE(door.waitForCaller("ARGS:port 1 sz HELLO.TXT")) << door.callerScreen().dump();
    EXPECT_TRUE(door.callerScreen().contains("HELLO.TXT"));
    // A key in the instant the program ends would go to its relay, which it no longer reads:
    // the caller presses his once the door has seen it end.
    ASSERT_TRUE(door.waitForSysop("Press a key to return to the chat.")) << door.sysopScreen().dump();
    mark = door.callerBytes().size();
    door.typeCaller("k");
    ASSERT_TRUE(chatShown(door, mark));
    // The key that ended the wait is the caller's first key in the redrawn chat.
    ASSERT_TRUE(paneRowIs(door, 42, 12, "k"));
    expectSameRows(door, 11, 23);

    door.typeSysop("/exit\r");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(door.sysopScreen().contains(SIGN_OFF)) << door.sysopScreen().dump();
    EXPECT_TRUE(door.consoleRestored());
    EXPECT_TRUE(strayProcesses().empty());
    EXPECT_EQ(directory.read("PAGE.LOG").find("Date: ", directory.read("PAGE.LOG").find("Date: ") + 1),
              std::string::npos);
}

struct EndingCommand {
    const char* name;
    bool fromCaller;
    std::string_view line;
};

void PrintTo(const EndingCommand& command, std::ostream* out) { *out << command.name; }

class EndingCommands : public Chat, public ::testing::WithParamInterface<EndingCommand> {};

TEST_P(EndingCommands, SignOff)
{
    directory.setConfig(23, "YES");
    DoorProcess door(directory);
    ASSERT_TRUE(reachChat(door, "\r"));
    if (GetParam().fromCaller) {
        door.typeCaller(GetParam().line);
    } else {
        door.typeSysop(GetParam().line);
    }
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_TRUE(door.sysopScreen().contains(SIGN_OFF)) << door.sysopScreen().dump();
}

INSTANTIATE_TEST_SUITE_P(Chat, EndingCommands,
                         ::testing::Values(EndingCommand{"SysopQuit", false, "/quit\r"},
                                           EndingCommand{"SysopGetOutOfHere", false, "/get out of here\r"},
                                           EndingCommand{"CallerQuitWhenAllowed", true, "/quit\r"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Chat, Key255FromTheCallerIsDrawnThenEndsTheDoorWithoutSignOff)
{
    DoorProcess door(directory);
    ASSERT_TRUE(reachChat(door));
    door.typeCaller("ok\xFF");
    EXPECT_EQ(door.waitExit(), 0);
    EXPECT_FALSE(door.sysopScreen().contains(SIGN_OFF));
    EXPECT_EQ(cellsAt(door.callerScreen(), 42, 12, 2), "ok");
    EXPECT_EQ(door.callerScreen().glyph(44, 12), "\u00A0");  // 255 is a no-break space in CP437
    EXPECT_TRUE(door.consoleRestored());
}

TEST_F(Chat, TheSysopsFunctionAndCursorKeysTypeNothing)
{
    DoorProcess door(directory);
    ASSERT_TRUE(reachChat(door, "H")) << door.callerScreen().dump();
    door.typeSysop("a");
    // Up and Left as xterm sends them in keypad mode
    for (std::string_view key : {sysop_key::F10, sysop_key::F1, std::string_view("\x1bOA"), std::string_view("\x1bOD")}) {
        door.typeSysop(key);
    }
    door.typeSysop("b");
    ASSERT_TRUE(paneRowIs(door, 3, 13, "Hab")) << door.callerScreen().dump();
    EXPECT_TRUE(paneRowIs(door, 3, 13, "Hab   "));  // nothing after it either
    door.typeSysop("\r/exit\r");
    EXPECT_EQ(door.waitExit(), 0);  // F10 ejected nobody
    EXPECT_TRUE(door.sysopScreen().contains(SIGN_OFF));
}

TEST_F(Chat, EveryKeyTheSysopTypesWhileTheChatScreenDrawsArrives)
{
    // A chat screen that takes a while to draw, as real art does.
    std::string padding;
    for (int i = 0; i < 20000; ++i) padding += "\x1b[0m";
    directory.write("CHAT.ANS", padding + directory.read("CHAT.ANS"));
    DoorProcess door(directory);
    ASSERT_TRUE(startPage(door));
    const std::string typed = "Hello sysop typing fast!";  // 24 keys: more than the BIOS buffer holds
    door.typeSysop(typed);
    ASSERT_TRUE(chatShown(door));
    EXPECT_TRUE(paneRowIs(door, 3, 13, typed)) << door.callerScreen().dump();
}

TEST_F(Chat, WithTheLocalScreenOffTheSysopSeesNoneOfTheCallTheNoticeAfterTheClear)
{
    DoorProcess door(directory, DoorOptions().withArguments({"/V"}));
    ASSERT_TRUE(door.waitFor([&] {
        return door.callerScreen().contains(fixture::PAGE_TITLE) && door.callerScreen().cursorRow() == 17;
    }));
    door.typeCaller("Hello there\r");
    ASSERT_TRUE(door.waitFor([&] { return door.callerBytes().find("Hello there") != std::string::npos; }));
    // The page's light runs: the next key is the page's.
    ASSERT_TRUE(door.waitFor([&] { return door.callerScreen().foreground(4, 17) == 10; }));
    door.typeCaller("x");  // abandons the page: the sign-off clears the screen
    EXPECT_EQ(door.waitExit(), 0);
    VtScreen& sysop = door.sysopScreen();
    EXPECT_EQ(cellsAt(sysop, 29, 10, 20), "QUENDRIx version 1.0") << sysop.dump();
    EXPECT_EQ(cellsAt(sysop, 26, 12, 29), "Local screen mode turned off.");
    EXPECT_EQ(sysop.foreground(26, 12), 7);
    EXPECT_EQ(sysop.background(26, 12), 1);
    EXPECT_EQ(sysop.background(1, 1), 1);
    // Nothing the door drew for the caller was drawn locally.
    EXPECT_EQ(door.sysopBytes().find(fixture::PAGE_TITLE), std::string::npos);
    EXPECT_EQ(door.sysopBytes().find("Hello there"), std::string::npos);
    EXPECT_TRUE(door.consoleRestored());
}

}  // namespace
