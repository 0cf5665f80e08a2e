// Dual-channel output: everything shown goes to the caller first (ANSI, CR LF line ends),
// then to the local screen, as localOnly, localScreenOff and ansiLocal decide.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "door/io/text_device.h"

struct Door;

// Caller's side only: checks the carrier once (carrierLost when it is gone), then sends
// every byte. Does not look at localOnly.
void sendRemote(Door& door, std::string_view text);
// One byte, sent without a carrier check.
void writeChar(Door& door, uint8_t ch);
void writeText(Door& door, std::string_view text);
// The text and CR LF as one remote text; the line end is cut from a text of 254 or more.
void writeLine(Door& door, std::string_view text);
void writeAt(Door& door, int column, int row, std::string_view text);
void gotoXY(Door& door, int column, int row);
void clearScreen(Door& door);
void clearToEol(Door& door);

// A door text-file variable as a C++ stream. Output fills the record's buffer and is flushed
// through its hooks at the end of every write, so each character reaches writeText on its
// own; input takes the device's lines from the local keyboard. A program end inside a hook
// passes through the stream.
class DoorTextBuffer : public std::streambuf {
public:
    DoorTextBuffer(Door& door, DoorTextFile& file) : door_(door), file_(file) {}

protected:
    std::streamsize xsputn(const char_type* text, std::streamsize count) override;
    int_type overflow(int_type ch) override;
    int sync() override;
    int_type underflow() override;
    int_type uflow() override;

private:
    Door& door_;
    DoorTextFile& file_;
};

struct DoorTextStream {
    DoorTextStream(Door& door, DoorTextFile& file);
    DoorTextStream(const DoorTextStream&) = delete;
    DoorTextStream& operator=(const DoorTextStream&) = delete;

    DoorTextBuffer buffer;
    std::ostream out;
    std::istream in;
};
