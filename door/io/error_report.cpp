// The error lines, and the start-up error on the local screen and on them.
#include "door/io/error_report.h"

#include <cstdint>
#include <span>
#include <string>

#include "door/console/local_console.h"
#include "door/door.h"

namespace {
constexpr uint32_t STARTUP_ERROR_MS = 2000;
}  // namespace

void writeErrorLine(Door& door, std::string_view line)
{
    std::string bytes = std::string(line) + "\r\n";
    door.pc.dosWrite(pc::Pc::STANDARD_ERROR, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void showStartupError(Door& door, std::string_view message, std::string_view logDetail)
{
    const std::string line = "ERROR: " + std::string(message);
    consoleWrite(door, "\a\a");
    consoleWriteLine(door, line);
    writeErrorLine(door, logDetail.empty() ? line : line + ": " + std::string(logDetail));
    consoleWrite(door, "\a\a");
    consoleDelay(door, STARTUP_ERROR_MS);
}

void fatalError(Door& door, std::string_view message, int exitCode, std::string_view logDetail)
{
    showStartupError(door, message, logDetail);
    endProgram(door, exitCode);
}
