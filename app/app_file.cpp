// The application's files and the runtime's end on a failed file operation.
#include "app/app_file.h"

#include "door/console/local_console.h"
#include "door/io/error_report.h"
#include "door/door.h"

namespace {

// What the error number means, for the log's reader; empty for one DOS rarely gives here.
std::string_view meaningOf(uint16_t dosError)
{
    switch (dosError) {
    case pc::dos_error::FILE_NOT_FOUND: return "file not found";
    case pc::dos_error::PATH_NOT_FOUND: return "path not found";
    case pc::dos_error::TOO_MANY_OPEN_FILES: return "too many open files";
    case pc::dos_error::ACCESS_DENIED: return "access denied";
    case pc::dos_error::DISK_WRITE_ERROR: return "disk write error (the disk is full, or the file size limit is reached)";
    default: return "";
    }
}

}  // namespace

void runtimeError(Door& door, uint16_t dosError, std::string_view path)
{
    const std::string line = "Runtime error " + std::to_string(dosError);
    consoleWriteLine(door, line);
    // The screen shows what the runtime showed; the log also learns which file and why.
    std::string logLine = line + ": " + std::string(path);
    if (!meaningOf(dosError).empty()) logLine += ": " + std::string(meaningOf(dosError));
    writeErrorLine(door, logLine);
    endProgram(door, dosError);
}

void warnIfNotAppendable(Door& door, std::string_view path, std::string_view what)
{
    DosTextFile file(door, path, pc::FileMode::Append);
    if (file.isOpen()) return;
    std::string line = std::string(path) + ", " + std::string(what) + ", cannot be appended to";
    if (!meaningOf(file.lastError()).empty()) line += ": " + std::string(meaningOf(file.lastError()));
    writeErrorLine(door, line + "; its append will end the door with Runtime error " + std::to_string(file.lastError()));
}

AppFile::AppFile(Door& door, std::string_view path, pc::FileMode mode) :
    door_(door), path_(path), file_(door, path, mode)
{
    if (!file_.isOpen()) runtimeError(door_, file_.lastError(), path_);
}

bool AppFile::readLine(std::string& line, size_t maxLength)
{
    DosTextFile::Read read = file_.readLine(line, maxLength);
    if (read == DosTextFile::Read::Error) runtimeError(door_, file_.lastError(), path_);
    return read == DosTextFile::Read::Line;
}

void AppFile::write(std::string_view bytes)
{
    if (!file_.write(bytes)) runtimeError(door_, file_.lastError(), path_);
}
