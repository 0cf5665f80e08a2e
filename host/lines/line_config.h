// The line behind a UART, from the value of a QUENDRIX_COMn variable:
//
//   KIND[,OPTION]...
//   KIND    stdio               the caller on stdin/stdout, as the BBS left them
//           fd:N                an inherited socket or tty
//           listen:HOST:PORT    waits here for one caller, as a modem answers
//           connect:HOST:PORT   calls out
//           serial:DEVICE       a real serial port: speed, frame, DTR/RTS, DCD/CTS
//           pty                 a new pty; its name goes to stderr for the sysop's terminal
//   OPTION  telnet | raw        the line protocol (telnet for listen, raw for the others)
//           utf8                CP437 out as UTF-8; UTF-8 in as CP437, '?' for what CP437 lacks
//           cp437               no translation
//           auto                utf8 or cp437, as the caller's terminal answers at the opening
//                               (auto for listen, cp437 for the others)
//           del                 the caller's DEL stays DEL (by default it reaches the door as Backspace)
//           keys                the terminal's key sequences stay bytes (by default they reach the
//                               door as nothing)
//           stall:SECONDS       a write that makes no progress this long is carrier loss (60)
//           paced               the UART sends at the programmed speed
//
// HOST may be a name, an IPv4 address or an IPv6 address in brackets.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/lines/fd_line.h"
#include "common/hangup.h"    // noteHangup(): for the machine's SIGHUP handler
#include "common/tty_mode.h"  // restoreLineTerminals(): for the machine's fatal-signal path
#include "pc/attachments.h"

namespace host {

enum class LineKind : uint8_t { Stdio, Fd, Listen, Connect, Serial, Pty };

struct LineValue {
    LineKind kind = LineKind::Stdio;
    int fd = -1;         // fd:N
    std::string host;    // listen:, connect:
    std::string port;
    std::string device;  // serial:
    LineOptions options;
};

// False with the reason in error.
bool parseLineValue(std::string_view value, LineValue& parsed, std::string& error);

// Parses and opens; listen and pty wait for their caller before returning (the machine
// makes them ready instead, as AnsweringLine, to answer when the door opens their port). portName ("COM1")
// names the line in what it tells the sysop on stderr. nullptr with the reason in error (one
// line, without the variable or the value: the caller names those).
std::unique_ptr<pc::Line> openLine(std::string_view value, std::string& error, std::string_view portName = "The line");

}  // namespace host
