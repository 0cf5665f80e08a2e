// A text file through the PC's DOS services.
#include "door/io/dos_text_file.h"

#include <span>

#include "door/door.h"

DosTextFile::DosTextFile(Door& door, std::string_view path, pc::FileMode mode) : door_(door)
{
    lastError_ = door_.pc.dosOpen(path, mode, handle_);
    open_ = lastError_ == pc::dos_error::NONE;
}

DosTextFile::~DosTextFile()
{
    if (open_) door_.pc.dosClose(handle_);
}

DosTextFile::Read DosTextFile::readLine(std::string& line, size_t maxLength)
{
    bool endOfFile = false;
    uint16_t error = door_.pc.dosReadLine(handle_, line, endOfFile, maxLength);
    if (error != pc::dos_error::NONE) {
        lastError_ = error;
        return Read::Error;
    }
    return endOfFile ? Read::EndOfFile : Read::Line;
}

bool DosTextFile::write(std::string_view bytes)
{
    auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint16_t error = door_.pc.dosWrite(handle_, data);
    if (error != pc::dos_error::NONE) lastError_ = error;
    return error == pc::dos_error::NONE;
}
