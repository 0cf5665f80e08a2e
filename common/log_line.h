// One line of what happened, as each place a program of ours writes to takes it. A file of
// lines (QUENDRIX_LOG's, quendrix.log) stamps it with the date, the program, its process and
// the node of the call: "2027-01-02 22:43:10 quendrix[4251] node 2: Runtime error 5". A stream
// read as it comes (stderr: a terminal, a BBS's log, the journal, each with its own stamp, if
// any) puts the program before it: "quendrix: Runtime error 5". The system log stamps the
// program and the process itself: the node alone goes before it there.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::string_view LOG_PROGRAM = "quendrix";

enum class LogPlace { File, Stream, Syslog };

// The line, without its LF.
std::string logLine(LogPlace place, std::string_view what);

// The line on a stream, flushed: one of a program's own, on its stderr.
void writeLogLine(std::ostream& out, std::string_view what);

// The node of the call this process serves, once the door has said it (0: not yet): the
// stamp of a file's lines, and the system log's lines, carry it beside the process id, so
// that several nodes' lines in one log can be told apart.
void setLogNode(uint16_t node);

}  // namespace host
