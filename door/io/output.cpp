// Dual-channel output. The remote copy always goes first, so a carrier loss found by
// sendRemote ends the door before anything is drawn locally.
#include "door/io/output.h"

#include <string>

#include "door/console/ansi_local.h"
#include "door/console/local_console.h"
#include "door/door.h"
#include "door/bounded_text.h"
#include "door/serial/port.h"

namespace {

// With the local screen off the cursor still moves as the caller's does for the same text,
// so that it stays in step with it.
void writeLocal(Door& door, std::string_view text)
{
    if (door.screen.localScreenOff) {
        consoleMoveCursor(door, text);
    } else if (door.screen.ansiLocal) {
        ansiLocalText(door, text);
    } else {
        consoleWrite(door, text);
    }
}

}  // namespace

void sendRemote(Door& door, std::string_view text)
{
    if (!portCarrier(door)) door.ioHooks.carrierLost(door);
    for (char ch : text) portSendChar(door, static_cast<uint8_t>(ch));
}

void writeChar(Door& door, uint8_t ch)
{
    if (!door.port.localOnly) portSendChar(door, ch);
    if (door.screen.localScreenOff) {
        consoleMoveCursor(door, std::string_view(reinterpret_cast<const char*>(&ch), 1));
    } else if (door.screen.ansiLocal) {
        ansiLocalChar(door, ch);
    } else {
        consoleWriteChar(door, ch);
    }
}

void writeText(Door& door, std::string_view text)
{
    if (!door.port.localOnly) sendRemote(door, text);
    writeLocal(door, text);
}

void writeLine(Door& door, std::string_view text)
{
    BoundedText<255> line(text);
    line.append("\r\n");
    if (!door.port.localOnly) sendRemote(door, line);
    if (door.screen.localScreenOff) {
        consoleMoveCursor(door, line);
    } else if (door.screen.ansiLocal) {
        ansiLocalText(door, line);
    } else {
        consoleWriteLine(door, text);
    }
}

void writeAt(Door& door, int column, int row, std::string_view text)
{
    gotoXY(door, column, row);
    writeText(door, text);
}

void gotoXY(Door& door, int column, int row)
{
    if (!door.port.localOnly) {
        sendRemote(door, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f");
    }
    consoleGotoXY(door, column, row);
}

void clearScreen(Door& door)
{
    if (!door.port.localOnly) sendRemote(door, "\x1b[2J");
    if (door.screen.localScreenOff) {
        door.ioHooks.clearScreenOff(door);
    } else {
        consoleClearWindow(door);
    }
}

void clearToEol(Door& door)
{
    if (!door.port.localOnly) sendRemote(door, "\x1b[K");
    consoleClearToEol(door);
}

// --- The text device as a stream ---

DoorTextStream::DoorTextStream(Door& door, DoorTextFile& file) : buffer(door, file), out(&buffer), in(&buffer)
{
    out.exceptions(std::ios::badbit);
    in.exceptions(std::ios::badbit);
}

// A Write of the runtime: the characters into the buffer (the in-out hook empties it when it
// is full), then the flush hook.
std::streamsize DoorTextBuffer::xsputn(const char_type* text, std::streamsize count)
{
    if (file_.mode != TextFileMode::Output) return 0;
    for (std::streamsize i = 0; i < count; ++i) {
        file_.buffer[file_.bufferPosition++] = text[i];
        if (file_.bufferPosition == file_.buffer.size() && !file_.inOutHook(door_, file_)) return i + 1;
    }
    return sync() == 0 ? count : 0;
}

DoorTextBuffer::int_type DoorTextBuffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char_type one = traits_type::to_char_type(ch);
    return xsputn(&one, 1) == 1 ? ch : traits_type::eof();
}

int DoorTextBuffer::sync()
{
    if (file_.mode == TextFileMode::Closed || file_.flushHook == nullptr) return 0;
    return file_.flushHook(door_, file_) ? 0 : -1;
}

DoorTextBuffer::int_type DoorTextBuffer::underflow()
{
    if (file_.mode != TextFileMode::Input) return traits_type::eof();
    if (file_.bufferPosition >= file_.bufferEnd) {
        file_.inOutHook(door_, file_);
        // The reader answers with nothing right after a CR, for a runtime that looked for an
        // LF there; a stream has already taken the CR and asks for the next line.
        if (file_.bufferEnd == 0) file_.inOutHook(door_, file_);
        if (file_.bufferPosition >= file_.bufferEnd) return traits_type::eof();
    }
    return traits_type::to_int_type(file_.buffer[file_.bufferPosition]);
}

DoorTextBuffer::int_type DoorTextBuffer::uflow()
{
    int_type ch = underflow();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) ++file_.bufferPosition;
    return ch;
}
