// The main line: start-up lines on the sysop's screen, the page, then the chat or sign-off.
#include "app/main_line.h"

#include <string>
#include <string_view>

#include "app/app_file.h"
#include "app/chat.h"
#include "app/chat_state.h"
#include "app/config.h"
#include "app/page.h"
#include "door/console/local_console.h"
#include "door/control/detection.h"
#include "door/control/startup.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/output.h"
#include "door/io/time_of_day.h"
#include "door/serial/port.h"
#include "door/serial/uart_driver.h"

namespace {

constexpr uint32_t SIGN_OFF_MS = 800;

struct BannerPiece {
    uint8_t colour = 0;
    std::string_view text;
};

constexpr BannerPiece SIGN_OFF_BANNER[] = {
    {11, "["}, {3, "Q"}, {8, "UENDRIx]  "}, {11, "v"}, {3, "e"}, {8, "rsion 1.0 "}, {11, " T"}, {3, "h"}, {8, "e Vantorel "},
};

void setLocalColours(Door& door, uint8_t foreground, uint8_t background)
{
    setLocalForeground(door, foreground);
    setLocalBackground(door, background);
}

void seedRandom(Door& door)
{
    pc::LocalTime now = dosDateAndTime(door);
    door.random.seed(((now.hour * 60u + now.minute) * 60u + now.second) * 100u + now.hundredths);
}

void loadWithStartupLines(Door& door, ChatApp& chat)
{
    setLocalColours(door, 3, 0);
    consoleWriteLine(door, "QUENDRIx  version 1.0  Loading... ");
    setLocalColours(door, 8, 0);
    consoleWriteLine(door, "Zorbel initialized...");
    consoleWriteLine(door, "ANSi enabled...");
    consoleWriteLine(door, "Reading QUENDRIX.CFG...");
    readConfig(door, chat);
    consoleWrite(door, "Reading " + chat.taglinePath.str() + "... ");
    loadTaglines(door, chat);
    consoleWriteLine(door, std::to_string(chat.taglineCount) + " Taglines Found... ");
    consoleWrite(door, "Scanning for photos in " + chat.photoDir.str() + "... ");
    scanPhotos(door, chat);
    consoleWriteLine(door, std::to_string(chat.photoCount) + " Photos Found... ");
    warnIfNotAppendable(door, chat.pageLogPath, "the page log");
}

}  // namespace

void mainLine(Door& door)
{
    ChatApp chat;
    uartInitialise(door);
    portInitialise(door);
    detectMultitasker(door);
    // The configuration, which names doorDir, is read later: the control file is always
    // looked for in the current directory.
    doorStartup(door, chat.doorDir.str() + "QUENDRIX.CTL");
    door.caller.displayLevel = DISPLAY_ANSI;
    door.status.doorTitle = "QUENDRIx version 1.0  ";
    consoleClearWindow(door);
    seedRandom(door);
    loadWithStartupLines(door, chat);
    pageSysop(door, chat);
    if (!chat.sysopAnswered) signOff(door);
    beginChat(door);
    openChatScreenKeepingKeys(door, chat);
    chatLoop(door, chat);
}

void signOff(Door& door)
{
    clearScreen(door);
    // The colour changes reach the caller; the banner itself is for the sysop only.
    for (const BannerPiece& piece : SIGN_OFF_BANNER) {
        setColor(door, piece.colour, 0);
        consoleWrite(door, piece.text);
    }
    consoleDelay(door, SIGN_OFF_MS);
    endProgram(door, 0);
}
