// The application's files and the runtime's end on a failed file operation.
#include "app/app_file.h"

#include "door/console/local_console.h"
#include "door/control/door_end.h"
#include "door/door.h"

void runtimeError(Door& door, uint16_t dosError)
{
    const std::string line = "Runtime error " + std::to_string(dosError);
    consoleWriteLine(door, line);
    writeErrorLine(door, line);
    endProgram(door, dosError);
}

AppFile::AppFile(Door& door, std::string_view path, pc::FileMode mode) : door_(door), file_(door, path, mode)
{
    if (!file_.isOpen()) runtimeError(door_, file_.lastError());
}

bool AppFile::readLine(std::string& line, size_t maxLength)
{
    DosTextFile::Read read = file_.readLine(line, maxLength);
    if (read == DosTextFile::Read::Error) runtimeError(door_, file_.lastError());
    return read == DosTextFile::Read::Line;
}

void AppFile::write(std::string_view bytes)
{
    if (!file_.write(bytes)) runtimeError(door_, file_.lastError());
}
