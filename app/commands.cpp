// The command table of both panes and the commands themselves.
#include "app/commands.h"

#include <algorithm>
#include <random>
#include <string>

#include "app/chat.h"
#include "app/chat_state.h"
#include "app/main_line.h"
#include "door/console/local_console.h"
#include "door/control/door_end.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/display_file.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "door/serial/port.h"

namespace {

constexpr int PHOTO_AREA_COLUMN = 45;
constexpr int PHOTO_AREA_LAST_ROW = 10;
constexpr int TAGLINE_ROW = 23;
constexpr size_t UPLOAD_NAME_LENGTH = 80;
constexpr const char* SHELL_PROGRAM = "C:\\DOS\\COMMAND.COM";
// DOS calls it for each character a program writes to the console.
constexpr uint8_t DOS_CONSOLE_OUTPUT = 0x29;

using CommandCode = void (*)(Door&, ChatApp&);

struct CommandEntry {
    std::string_view text;
    CommandCode sysop = nullptr;   // nullptr: not a command in the sysop pane
    CommandCode caller = nullptr;  // nullptr: not a command in the caller pane
};

void sysopQuit(Door& door, ChatApp&)
{
    endChat(door);
    signOff(door);
}

void callerQuit(Door& door, ChatApp& chat)
{
    if (chat.callerMayQuit) sysopQuit(door, chat);
}

constexpr CommandEntry COMMAND_TABLE[] = {
    {"quit", sysopQuit, callerQuit},
    {"exit", sysopQuit, nullptr},
    {"getoutofhere", sysopQuit, nullptr},
    {"upload", sendFileToCaller, nullptr},
    {"reset", openChatScreen, nullptr},
    {"cls", clearSysopPane, clearCallerPane},
    {"photo", showPhoto, showPhoto},
    {"tag", showTagline, showTagline},
    {"dos", dosShell, nullptr},
    {"movie", slideShow, nullptr},
};

// 1 to count, and 1 when there is nothing to pick from.
int pickAtRandom(Door& door, int count) { return std::uniform_int_distribution<int>(1, std::max(count, 1))(door.random); }

void clearPane(Door& door, int left, int right)
{
    std::string blanks(static_cast<size_t>(right - left + 1), ' ');
    for (int row = PANE_TOP_ROW; row <= PANE_BOTTOM_ROW; ++row) writeAt(door, left, row, blanks);
    gotoXY(door, left, PANE_TOP_ROW);
}

void clearPhotoArea(Door& door)
{
    for (int row = 1; row <= PHOTO_AREA_LAST_ROW; ++row) {
        gotoXY(door, PHOTO_AREA_COLUMN, row);
        clearToEol(door);
    }
}

void displayPhoto(Door& door, const ChatApp& chat, int number)
{
    displayFile(door, chat.photoDir.str() + chat.photoNames[number - 1].str());
}

// The upload's file name is typed at the sysop's keyboard only, and no answer left in the
// type-ahead is taken: nothing the caller typed may name a file on this machine. It is
// edited and echoed on both sides as a line of the door's line input is, and the wait runs
// the clock, the time limit and the hot keys as every key wait does.
std::string readSysopLine(Door& door, size_t maxLength)
{
    std::string text;
    for (;;) {
        uint8_t key = readKey(door, KeySource::Sysop);
        if (key == 13) break;
        if (key == 8) {
            if (text.empty()) continue;
            text.pop_back();
            writeText(door, "\b");
            writeText(door, " ");
            writeText(door, "\b");
            continue;
        }
        if (key != 9 && (key < 32 || key > 126)) key = ' ';
        if (text.size() >= maxLength) continue;
        char typed = static_cast<char>(key);
        text.push_back(typed);
        writeText(door, std::string_view(&typed, 1));
    }
    writeLine(door, "");
    return text;
}

// The upload program's console output, drawn by the local console from where the door left
// its cursor: the sysop's screen only. Text and line controls alone: a bell would wait while
// the program runs.
void showProgramOutput(void* context, pc::Registers& regs)
{
    const uint8_t ch = regs.al();
    if (ch < 32 && ch != '\b' && ch != '\n' && ch != '\r') return;
    consoleWriteChar(*static_cast<Door*>(context), ch);
}

// INT 29h taken by the local console while a program runs, and given back however the run ends.
class ProgramOutputHook {
public:
    explicit ProgramOutputHook(Door& door) : pc_(door.pc), saved_(door.pc.dosGetVector(DOS_CONSOLE_OUTPUT))
    {
        pc_.dosSetVector(DOS_CONSOLE_OUTPUT, {showProgramOutput, &door});
    }
    ~ProgramOutputHook() { pc_.dosSetVector(DOS_CONSOLE_OUTPUT, saved_); }
    ProgramOutputHook(const ProgramOutputHook&) = delete;
    ProgramOutputHook& operator=(const ProgramOutputHook&) = delete;

private:
    pc::Pc& pc_;
    pc::FarPointer saved_;
};

// Runs the upload program and tells the sysop, below its output, when it did not run or did
// not end well: the caller's missing Z-Modem or a missing file would otherwise pass unseen.
void runUploadProgram(Door& door, const ChatApp& chat, const std::string& tail)
{
    uint16_t error = 0;
    {
        ProgramOutputHook hook(door);
        error = door.pc.dosExec(chat.uploadProgram, tail);
    }
    pc::Registers end;
    end.setAh(0x4D);
    door.pc.intr(0x21, end);
    std::string notice;
    if (error != 0) {
        notice = "Upload program " + chat.uploadProgram.str() + " could not be run: DOS error " +
                 std::to_string(error) + ".";
    } else if (end.ah() != 0) {
        notice = "Upload program was stopped.";
    } else if (end.al() != 0) {
        notice = "Upload program ended with exit code " + std::to_string(end.al()) + ".";
    }
    // Below the program's last line, even one it ended with a CR: its last progress stays in sight.
    if (consoleWhereX(door) != 1 || consoleScreenChar(door, 1, consoleWhereY(door)) != ' ') consoleWriteLine(door, "");
    if (!notice.empty()) consoleWriteLine(door, notice);
    consoleWrite(door, "Press a key to return to the chat.");
}

}  // namespace

void runChatCommand(Door& door, ChatApp& chat, PaneSide side, std::string_view command)
{
    for (const CommandEntry& entry : COMMAND_TABLE) {
        if (entry.text != command) continue;
        CommandCode code = side == PaneSide::Sysop ? entry.sysop : entry.caller;
        if (code != nullptr) code(door, chat);
        return;
    }
}

std::vector<std::string_view> chatCommandTexts()
{
    std::vector<std::string_view> texts;
    for (const CommandEntry& entry : COMMAND_TABLE) texts.push_back(entry.text);
    return texts;
}

void clearSysopPane(Door& door, ChatApp& chat)
{
    clearPane(door, SYSOP_PANE_LEFT, SYSOP_PANE_RIGHT);
    chat.sysopCol = SYSOP_PANE_LEFT;
    chat.sysopRow = PANE_TOP_ROW;
}

void clearCallerPane(Door& door, ChatApp& chat)
{
    clearPane(door, CALLER_PANE_LEFT, CALLER_PANE_RIGHT);
    chat.callerCol = CALLER_PANE_LEFT;
    chat.callerRow = PANE_TOP_ROW;
}

void showPhoto(Door& door, ChatApp& chat)
{
    clearPhotoArea(door);
    displayPhoto(door, chat, pickAtRandom(door, chat.photoCount));
    setColor(door, 7, 0);
    gotoXY(door, chat.callerCol, chat.callerRow);
}

void showTagline(Door& door, ChatApp& chat)
{
    gotoXY(door, 1, TAGLINE_ROW);
    clearToEol(door);
    const BoundedText<80>& tagline = chat.taglines[pickAtRandom(door, chat.taglineCount) - 1];
    // An 80-character tagline would start at column 0; it starts at column 1 instead.
    int column = std::max(40 - static_cast<int>(tagline.size()) / 2, 1);
    setColor(door, 3, 0);
    writeAt(door, column, TAGLINE_ROW, tagline);
    setColor(door, 7, 0);
}

void slideShow(Door& door, ChatApp& chat)
{
    for (int number = 1; number <= chat.photoCount; ++number) {
        clearPhotoArea(door);
        displayPhoto(door, chat, number);
        waitUntilKeyWaiting(door);
        // The key only moves the show on: a 255 read here must not end the chat.
        readKey(door);
    }
}

void sendFileToCaller(Door& door, ChatApp& chat)
{
    clearScreen(door);
    showPhoto(door, chat);
    gotoXY(door, 1, 3);
    setColor(door, 3, 0);
    consoleWriteLine(door, "QUENDRIx version 1.0 - UPL0AD (Z-M0DEM)");
    setColor(door, 8, 0);
    consoleWrite(door, "Give file: ");
    std::string name = readSysopLine(door, UPLOAD_NAME_LENGTH);
    gotoXY(door, 1, 11);
    // The port stays open; the machine relays the caller's line to the program while it runs.
    runUploadProgram(door, chat, "port " + std::to_string(door.port.callerPort) + " sz " + name);
    waitUntilKeyWaiting(door);
    setColor(door, 8, 0);
    openChatScreenKeepingKeys(door, chat);
}

void dosShell(Door& door, ChatApp& chat)
{
    homeChatPanes(chat);
    writeAt(door, 1, 24, "\r");
    writeAt(door, 1, 24, chat.shellNotice);
    if (door.pc.dosExec(SHELL_PROGRAM, "") == pc::dos_error::NOT_ENOUGH_MEMORY) {
        clearScreen(door);
        setColor(door, 8, 0);
        consoleWriteLine(door, "Darn! N0T enough memory to shell to D0S ;-(");
        waitUntilKeyWaiting(door);
    }
    openChatScreenKeepingKeys(door, chat);
}
