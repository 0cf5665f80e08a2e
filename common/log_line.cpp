/*
 * Builds a log line in the form its destination needs, reading the process-wide node afresh each
 * time, so lines made before setLogNode carry none. The text itself passes through unchanged, and
 * logLine leaves the line end to its caller.
 */
#include "common/log_line.h"

#include <unistd.h>

#include <ctime>
#include <ostream>

namespace host {
namespace {

// One door serves one call: the node is the process's own, as its pid is.
uint16_t logNode = 0;

std::string nodeText() { return logNode == 0 ? "" : "node " + std::to_string(logNode); }

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    // A four-digit year gives 19 characters and the terminating null, well within the 32 bytes.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string logLine(LogPlace place, std::string_view what)
{
    const std::string node = nodeText();
    switch (place) {
    case LogPlace::File:
        return timeStamp() + " " + std::string(LOG_PROGRAM) + "[" + std::to_string(getpid()) + "]" +
               (node.empty() ? "" : " " + node) + ": " + std::string(what);
    case LogPlace::Stream: return std::string(LOG_PROGRAM) + ": " + std::string(what);
    case LogPlace::Syslog: return node.empty() ? std::string(what) : node + ": " + std::string(what);
    }
    // Reached only by a value outside the enumerators; the text is then kept, unstamped.
    return std::string(what);
}

void writeLogLine(std::ostream& out, std::string_view what) { out << logLine(LogPlace::Stream, what) << '\n' << std::flush; }

void setLogNode(uint16_t node) { logNode = node; }

}  // namespace host
