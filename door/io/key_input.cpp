// Key input. The wait loop is the door's heartbeat: the carrier, the status line with the
// time limit, the hot keys and the time slices all run from its passes, not from a clock.
#include "door/io/key_input.h"

#include <algorithm>
#include <string_view>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/output.h"
#include "door/serial/port.h"

namespace {

constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr size_t MAX_TYPED = 200;  // the line keeps its last 200 characters

std::string_view oneChar(const uint8_t& key) { return {reinterpret_cast<const char*>(&key), 1}; }

void writeTimes(Door& door, std::string_view text, int count)
{
    for (int i = 0; i < count; ++i) writeText(door, text);
}

void beginWait(Door& door)
{
    door.keys.idlePasses = 0;
    door.keys.lastKeyRemote = false;
}

bool takesLocalKey(Door& door, KeySource from)
{
    switch (from) {
    case KeySource::HotKeys: return consoleExtendedKeyPressed(door);
    case KeySource::None: return false;
    default: return consoleKeyPressed(door);
    }
}

// One pass of the wait loop: the carrier, a key from either side, the sysop's alone or only
// his hot keys, a time slice every 100 idle passes and the status line. The key it took, 0
// for none.
uint8_t waitPass(Door& door, KeySource from)
{
    uint8_t key = 0;
    // A send's wait looks at the carrier itself.
    if (!door.port.localOnly && from != KeySource::HotKeys) {
        if (!portCarrier(door)) door.ioHooks.carrierLost(door);
        if (from == KeySource::Both && readRemoteKey(door, key)) door.keys.lastKeyRemote = true;
    }
    // A local key read in the same pass wins; the caller's byte is lost.
    if (takesLocalKey(door, from)) key = readLocalKey(door);
    if (key == 0 && door.keys.idlePasses % 100 == 99) door.ioHooks.releaseTimeSlice(door);
    ++door.keys.idlePasses;
    if (door.status.statusLineOn) {
        if (door.keys.idlePasses == 1) {
            door.ioHooks.statusRowDue(door);
        } else if (door.keys.idlePasses > 1000) {
            door.keys.idlePasses = 0;
        }
    }
    return key;
}

bool droppedByReadKey(uint8_t key) { return key == 1 || key == 14; }

}  // namespace

bool keyWaiting(Door& door)
{
    return (!door.port.localOnly && portCharWaiting(door)) || consoleKeyPressed(door);
}

bool readRemoteKey(Door& door, uint8_t& key)
{
    if (!portCharWaiting(door)) return false;
    key = portReceiveChar(door);
    return true;
}

uint8_t readLocalKey(Door& door)
{
    uint8_t key = consoleReadKey(door);
    if (key == 0 && consoleKeyPressed(door)) key = door.ioHooks.hotKey(door, consoleReadKey(door));
    return key;
}

uint8_t waitKey(Door& door, KeySource from)
{
    beginWait(door);
    uint8_t key = 0;
    while (key == 0) key = waitPass(door, from);
    return key;
}

void waitUntilKeyWaiting(Door& door)
{
    beginWait(door);
    while (!keyWaiting(door)) waitPass(door, KeySource::None);
}

uint8_t readKey(Door& door, KeySource from)
{
    uint8_t key = 0;
    do {
        key = waitKey(door, from);
    } while (droppedByReadKey(key));
    return key;
}

void sendWaitPass(Door& door)
{
    // Each pass is a first one: the send's wait sleeps in the machine's pause on every pass
    // rather than in a time slice every 100, so the status line and its time limit run on
    // each. The key 3 of a sysop chat has no one to go to.
    door.keys.idlePasses = 0;
    waitPass(door, KeySource::HotKeys);
}

uint8_t readWaitingKey(Door& door)
{
    beginWait(door);
    uint8_t key = waitPass(door, KeySource::Both);
    return droppedByReadKey(key) ? 0 : key;
}

uint8_t readLineKey(Door& door)
{
    uint8_t key = readKey(door);
    if (key == KEY_BACKSPACE || key == KEY_TAB || key == KEY_ENTER || (key >= 32 && key <= 126)) return key;
    return ' ';
}

std::string readLine(Door& door, uint16_t maxLength, bool field)
{
    const uint8_t foreground = door.screen.currentForeground;
    const uint8_t background = door.screen.currentBackground;

    std::string text = takeTypeAhead(door);
    if (!text.empty()) {
        setForeground(door, 15);
        if (text.size() > maxLength) text.resize(maxLength);
        writeText(door, text);
        setForeground(door, foreground);
        return text;
    }

    if (!door.caller.inputField) field = false;
    int startColumn = 0;
    if (field) {
        setForeground(door, 7);
        setBackground(door, 1);
        writeTimes(door, " ", maxLength);
        writeTimes(door, "\b", maxLength);
        startColumn = consoleWhereX(door);
    }

    uint8_t key = 0;
    do {
        key = readLineKey(door);
        if (key != KEY_BACKSPACE && key != KEY_ENTER && text.size() < maxLength) {
            text.push_back(static_cast<char>(key));
            writeText(door, oneChar(key));
        }
        if (text.size() > MAX_TYPED) text.erase(0, 1);
        if (key == KEY_BACKSPACE && !text.empty()) {
            text.pop_back();
            writeText(door, "\b");
            writeText(door, " ");
            writeText(door, "\b");
        }
    } while (key != KEY_ENTER);

    if (field) {
        setForeground(door, 15);
        setBackground(door, background);
        // Counted from the cursor once: a field past column 80 would never reach the column.
        writeTimes(door, "\b", consoleWhereX(door) - startColumn);
        writeText(door, text);
        writeTimes(door, " ", startColumn + maxLength - consoleWhereX(door));
        setForeground(door, foreground);
    }
    writeLine(door, "");

    if (text.find(';') != std::string::npos) {
        door.keys.typeAhead = text;
        text = takeTypeAhead(door);
        if (text.size() > maxLength) text.resize(maxLength);
    }
    return text;
}

std::string takeTypeAhead(Door& door)
{
    std::string waiting = door.keys.typeAhead.str();
    size_t separator = waiting.find(';');
    door.keys.typeAhead = separator == std::string::npos ? std::string() : waiting.substr(separator + 1);
    waiting.resize(std::min(separator, waiting.size()));
    return waiting;
}
