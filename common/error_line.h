// The lines an end on an error leaves for the sysop, who sees there why the door ended once
// its screen has gone: on stderr, for the BBS's log and for a sysop at a shell; in the system
// log when stderr is the caller's line; in QUENDRIX_LOG's file when the sysop names one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/environment.h"
#include "pc/attachments.h"

namespace host {

// True when errorFd is the caller's line: the same file as stdin or stdout while a
// QUENDRIX_COMn is stdio, or as the descriptor of an fd:N line.
bool errorOutputReachesCaller(const Environment& environment, int errorFd);

// What the door wrote on its standard error (code page 437) as UTF-8.
std::string doorErrorText(std::string_view cp437);

// One line to the system log: syslog(3), LOG_USER, ident "quendrix" with the process id.
// False, and nothing sent, when the machine has no system log to take it (no /dev/log).
using SystemLog = std::function<bool(std::string_view line)>;
bool systemLogLine(std::string_view line);

// Where the lines go when the system log cannot take them: a file of the door directory,
// the door's current directory.
inline constexpr const char* FALLBACK_LOG = "quendrix.log";

// Each line of text (ended by LF), with CR and the other control bytes dropped so nothing in
// it can drive a terminal: appended to the file QUENDRIX_LOG names when it is set (made 0600,
// never through a symlink, never one of another user's, each line stamped as log_line.h has
// it), else written to errorFd as a stream's line, or given to systemLog when
// errorFd reaches the caller, or appended as to QUENDRIX_LOG's file to fallbackLog when the
// system log cannot take them. A QUENDRIX_LOG file that cannot be opened is said, first,
// where the lines then go; true when it was.
bool writeErrorLines(const Environment& environment, std::string_view text, int errorFd,
                     const SystemLog& systemLog = systemLogLine, const std::string& fallbackLog = FALLBACK_LOG);

// True when the door's error lines must wait for its end: they would go to errorFd itself,
// and that is a terminal while the sysop's view draws on one (the sysop's own, as a rule),
// where a line would land inside the screen. Everywhere else each line goes when it is written.
bool errorLinesWaitForTheEnd(const Environment& environment, int errorFd, bool terminalView);

// The door's standard error as it is written, each line through writeErrorLines at once. A
// QUENDRIX_LOG it cannot open is said with its first lines only: the later ones go where
// that line said.
class ErrorLinesAtOnce : public pc::ProgramConsole {
public:
    ErrorLinesAtOnce(Environment environment, int errorFd) : environment_(std::move(environment)), errorFd_(errorFd) {}
    void write(std::string_view cp437) override;

private:
    Environment environment_;
    bool logRefused_ = false;
    int errorFd_ = -1;
};

// Where a program of the door's (the page alert) writes its own error lines: QUENDRIX_LOG's
// file when it is set and opens, else a copy of errorFd unless that reaches the caller. The
// descriptor (close-on-exec), or -1 for none: the program's lines are then lost.
int errorLogDescriptor(const Environment& environment, int errorFd);

}  // namespace host
