// The door text device's hooks. The writer hands each buffered character to writeText on
// its own; the line reader takes raw local keys and echoes them on the local console only.
#include "door/io/text_device.h"

#include <string_view>

#include "door/console/local_console.h"
#include "door/door.h"
#include "door/io/output.h"

namespace {

bool deviceClose(Door&, DoorTextFile&) { return true; }

bool deviceWrite(Door& door, DoorTextFile& file)
{
    for (uint16_t i = 0; i < file.bufferPosition; ++i) writeText(door, std::string_view(&file.buffer[i], 1));
    file.bufferPosition = 0;
    return true;
}

bool deviceReadLine(Door& door, DoorTextFile& file)
{
    uint16_t count = 0;
    if (door.keys.deviceLastKey == '\r') {
        // The line before ended here; a reader that looks for its LF finds nothing.
        door.keys.deviceLastKey = ' ';
    } else {
        const auto limit = static_cast<uint16_t>(file.buffer.size() - 1);
        uint8_t key = 0;
        do {
            key = consoleReadKey(door);
            file.buffer[count++] = static_cast<char>(key);
            consoleWriteChar(door, key);
            if (key == '\r') consoleWriteChar(door, '\n');
            if (key == '\b') {
                consoleWrite(door, " \b");
                count = count >= 2 ? static_cast<uint16_t>(count - 2) : 0;
            }
        } while (key != '\r' && count < limit);
        door.keys.deviceLastKey = key;
    }
    file.bufferPosition = 0;
    file.bufferEnd = count;
    return true;
}

bool deviceOpen(Door&, DoorTextFile& file)
{
    if (file.mode == TextFileMode::Input) {
        file.inOutHook = deviceReadLine;
        file.flushHook = deviceClose;
    } else {
        file.mode = TextFileMode::Output;
        file.inOutHook = deviceWrite;
        file.flushHook = deviceWrite;
    }
    return true;
}

}  // namespace

void assignDoorTextDevice(Door&, DoorTextFile& file)
{
    file = DoorTextFile{};
    file.handle = DoorTextFile::NO_HANDLE;
    file.openHook = deviceOpen;
    file.closeHook = deviceClose;
}

bool openDoorTextFile(Door& door, DoorTextFile& file, TextFileMode mode)
{
    if (file.openHook == nullptr) return false;
    file.mode = mode;
    file.bufferPosition = 0;
    file.bufferEnd = 0;
    return file.openHook(door, file);
}
