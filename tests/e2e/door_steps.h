// Steps many scenarios share: reach the reason prompt, page, open the chat, end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/e2e/door_process.h"

inline constexpr std::string_view PAGING = "PAGiNG SYS0P, JUST WAiT!";
inline constexpr std::string_view CARRIER_DROPPED = "Carrier Dropped, returning to BBS.";

// The page screen is drawn and the caller's cursor waits at column 4 of row 17.
inline bool reachReasonPrompt(DoorProcess& door)
{
    return door.waitFor([&] {
        VtScreen& caller = door.callerScreen();
        return caller.contains(fixture::PAGE_TITLE) && caller.cursorColumn() == 4 && caller.cursorRow() == 17 &&
               door.sysopScreen().contains(fixture::PAGE_TITLE);
    });
}

// The reason typed and the page running on the sysop's screen.
inline bool startPage(DoorProcess& door, std::string_view reason = "Help with the board")
{
    if (!reachReasonPrompt(door)) return false;
    door.typeCaller(std::string(reason) + "\r");
    return door.waitForSysop(PAGING);
}

// The chat screen drawn on both sides since the mark (a size of callerBytes()), through to
// its last step, the cursor put at the sysop's pane: keys typed before that would be taken by
// the screen's display.
inline bool chatShown(DoorProcess& door, size_t mark = 0, Millis timeout = WAIT_DEFAULT)
{
    return door.waitFor(
        [&] {
        size_t greeting = door.callerBytes().find(fixture::GREETING, mark);
        if (greeting == std::string::npos || door.callerBytes().find("\x1b[13;3f", greeting) == std::string::npos) {
            return false;
        }
        for (VtScreen* screen : {&door.callerScreen(), &door.sysopScreen()}) {
            if (!screen->contains(fixture::CHAT_TITLE) || !screen->contains(fixture::GREETING) ||
                !screen->contains(fixture::TAGLINE)) {
                return false;
            }
        }
        return true;
        },
        timeout);
}

// From the start to the open chat; the sysop answers the page with firstKey.
inline bool reachChat(DoorProcess& door, std::string_view firstKey = "H")
{
    if (!startPage(door)) return false;
    door.typeSysop(firstKey);
    return chatShown(door);
}

// The sysop's F2 chat opened at the reason prompt.
inline bool reachSysopChat(DoorProcess& door)
{
    if (!reachReasonPrompt(door)) return false;
    door.typeSysop(sysop_key::F2);
    return door.waitForCaller(" The SYSOP wants to chat with you.");
}

// An upload of a 1 MiB file under way: sz has announced itself and waits for the caller's rz.
inline bool reachUpload(DoorDirectory& directory, DoorProcess& door)
{
    directory.write("BIG.BIN", std::string(1 << 20, 'u'));
    if (!reachChat(door, "\r")) return false;
    door.typeSysop("/upload\r");
    if (!door.waitForSysop("Give file:")) return false;
    door.typeSysop("BIG.BIN\r");
    return door.waitFor([&] { return door.callerBytes().find("**\x18" "B00") != std::string::npos; });
}

// An ANSI photo larger than every buffer on the way.
inline std::string hugePhoto()
{
    std::string photo;
    while (photo.size() < (1u << 20)) photo += "\x1b[2;45H\x1b[1;35mA long photo line\x1b[0m";
    return photo;
}

// The photo fills the caller's socket and the line's output while the caller reads nothing.
inline bool reachAStalledPhoto(DoorDirectory& directory, DoorProcess& door)
{
    if (!reachChat(door, "\r")) return false;
    directory.write("PHOTOS/ONE.ANS", hugePhoto());
    directory.write("PHOTOS/TWO.ANS", hugePhoto());
    door.stopReadingCaller();
    door.typeSysop("/photo\r");
    return door.waitForSysop("/photo");
}

// A telnet caller's window small enough that the photo fills it.
inline constexpr int STALLING_RECEIVE_BYTES = 4096;

// The door with a sysop's shell that says so and reads lines until "exit".
inline DoorOptions withShell(DoorDirectory& directory, CallerLine line = CallerLine::SocketFd)
{
    directory.write("SHELL.SH", "#!/bin/sh\necho SHELL IS HERE\nwhile read line; do [ \"$line\" = exit ] && exit; done\n");
    directory.makeExecutable("SHELL.SH");
    return DoorOptions().on(line).with("QUENDRIX_SHELL", (directory.path() / "SHELL.SH").string());
}

// The sysop in the shell of withShell, run from the chat.
inline bool reachShell(DoorProcess& door)
{
    if (!reachChat(door, "\r")) return false;
    door.typeSysop("/dos\r");
    return door.waitForSysop("SHELL IS HERE");
}

// Cells of a row from a column, empty cells as blanks (glyphs as UTF-8).
inline std::string cellsAt(const VtScreen& screen, int column, int row, size_t count)
{
    std::string text;
    for (int at = column; at < column + static_cast<int>(count) && at <= 80; ++at) {
        std::string glyph = screen.glyph(at, row);
        text += glyph.empty() ? " " : glyph;
    }
    return text;
}

// The minutes the status row shows at column 74, -1 when it shows none.
inline int minutesShown(const VtScreen& sysop)
{
    std::string time = cellsAt(sysop, 74, 25, 6);
    size_t colon = time.find(':');
    if (colon == std::string::npos || colon == 0) return -1;
    return std::atoi(time.substr(0, colon).c_str());
}

inline bool showsMinutes(DoorProcess& door, int minutes)
{
    return door.waitFor([&] { return minutesShown(door.sysopScreen()) == minutes; });
}
