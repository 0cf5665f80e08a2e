// The application's files and the runtime's end on a failed file operation.
#include "app/app_file.h"

#include <span>

#include "console/local_console.h"
#include "door/door.h"

void runtimeError(Door& door, uint16_t dosError)
{
    consoleWriteLine(door, "Runtime error " + std::to_string(dosError));
    endProgram(door, dosError);
}

AppFile::AppFile(Door& door, std::string_view path, pc::FileMode mode) : door_(door)
{
    uint16_t error = door_.pc.dosOpen(path, mode, handle_);
    if (error != pc::dos_error::NONE) runtimeError(door_, error);
}

AppFile::~AppFile() { door_.pc.dosClose(handle_); }

bool AppFile::readLine(std::string& line, size_t maxLength)
{
    bool endOfFile = false;
    uint16_t error = door_.pc.dosReadLine(handle_, line, endOfFile, maxLength);
    if (error != pc::dos_error::NONE) runtimeError(door_, error);
    return !endOfFile;
}

void AppFile::write(std::string_view bytes)
{
    auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint16_t error = door_.pc.dosWrite(handle_, data);
    if (error != pc::dos_error::NONE) runtimeError(door_, error);
}
