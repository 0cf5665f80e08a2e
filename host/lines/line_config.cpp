// QUENDRIX_COMn values: the parser, and the opening of each kind as an FdLine.
#include "host/lines/line_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/error_line.h"
#include "host/lines/answering_line.h"
#include "host/lines/serial_line.h"
#include "host/lines/socket_setup.h"

namespace host {

namespace {

constexpr std::string_view KINDS = "stdio, fd:N, listen:HOST:PORT, connect:HOST:PORT, serial:DEVICE or pty";

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool parseNumber(std::string_view text, int& number, int highest)
{
    auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && result == std::errc() && end == text.data() + text.size() && number >= 0 && number <= highest;
}

bool parseHostPort(std::string_view text, LineValue& parsed, std::string& error)
{
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        error = "expected HOST:PORT, got " + quoted(text);
        return false;
    }
    std::string_view host = text.substr(0, colon);
    std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int number = 0;
    if (host.empty()) {
        error = "missing host";
        return false;
    }
    if (!parseNumber(port, number, 65535) || number == 0) {
        error = "bad port " + quoted(port) + " (1 to 65535)";
        return false;
    }
    parsed.host = host;
    parsed.port = port;
    return true;
}

bool parseKind(std::string_view text, LineValue& parsed, std::string& error)
{
    size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    std::string_view argument = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    bool hasArgument = colon != std::string_view::npos;
    if (name == "stdio" || name == "pty") {
        parsed.kind = name == "stdio" ? LineKind::Stdio : LineKind::Pty;
        if (!hasArgument) return true;
        error = std::string(name) + " takes no argument";
        return false;
    }
    if (name == "fd") {
        parsed.kind = LineKind::Fd;
        if (parseNumber(argument, parsed.fd, 1 << 20)) return true;
        error = "bad descriptor number " + quoted(argument);
        return false;
    }
    if (name == "listen" || name == "connect") {
        parsed.kind = name == "listen" ? LineKind::Listen : LineKind::Connect;
        parsed.options.telnet = parsed.kind == LineKind::Listen;
        parsed.options.autoCharset = parsed.kind == LineKind::Listen;
        return parseHostPort(argument, parsed, error);
    }
    if (name == "serial") {
        parsed.kind = LineKind::Serial;
        parsed.device = argument;
        if (!parsed.device.empty()) return true;
        error = "missing device";
        return false;
    }
    error = "unknown kind " + quoted(name) + " (" + std::string(KINDS) + ")";
    return false;
}

// The options given so far that exclude each other.
struct OptionsGiven {
    bool protocol = false;
    std::string_view charset;
};

bool parseCharset(std::string_view option, LineValue& parsed, OptionsGiven& given, std::string& error)
{
    if (!given.charset.empty() && given.charset != option) {
        error = "utf8, cp437 and auto exclude each other";
        return false;
    }
    given.charset = option;
    parsed.options.utf8 = option == "utf8";
    parsed.options.autoCharset = option == "auto";
    return true;
}

bool parseStall(std::string_view seconds, LineValue& parsed, std::string& error)
{
    int number = 0;
    if (!parseNumber(seconds, number, 3600) || number == 0) {
        error = "bad stall " + quoted(seconds) + " (1 to 3600 seconds)";
        return false;
    }
    parsed.options.stallLimitS = static_cast<uint32_t>(number);
    return true;
}

bool parseOption(std::string_view option, LineValue& parsed, OptionsGiven& given, std::string& error)
{
    if (option == "telnet" || option == "raw") {
        bool telnet = option == "telnet";
        if (given.protocol && parsed.options.telnet != telnet) {
            error = "telnet and raw exclude each other";
            return false;
        }
        given.protocol = true;
        parsed.options.telnet = telnet;
    } else if (option == "utf8" || option == "cp437" || option == "auto") {
        return parseCharset(option, parsed, given, error);
    } else if (option == "del") {
        parsed.options.keepDel = true;
    } else if (option == "keys") {
        parsed.options.keepKeys = true;
    } else if (option.starts_with("stall:")) {
        return parseStall(option.substr(6), parsed, error);
    } else if (option == "paced") {
        parsed.options.paced = true;
    } else {
        error = "unknown option " + quoted(option) + " (telnet, raw, utf8, cp437, auto, del, keys, stall:SECONDS, paced)";
        return false;
    }
    return true;
}

bool isOpen(int fd, std::string& error)
{
    if (fcntl(fd, F_GETFD) >= 0) return true;
    error = "descriptor " + std::to_string(fd) + " is not open";
    return false;
}

std::unique_ptr<pc::Line> ownedLine(int fd, const LineValue& parsed, bool modem = false)
{
    return std::make_unique<FdLine>(LineEnds{.inFd = fd, .outFd = fd, .owned = true, .modem = modem}, parsed.options);
}

}  // namespace

bool parseLineValue(std::string_view value, LineValue& parsed, std::string& error)
{
    parsed = LineValue{};
    std::vector<std::string_view> parts = split(value, ',');
    if (!parseKind(parts[0], parsed, error)) return false;
    OptionsGiven given;
    for (size_t i = 1; i < parts.size(); ++i)
        if (!parseOption(parts[i], parsed, given, error)) return false;
    return true;
}

std::unique_ptr<pc::Line> openLine(std::string_view value, std::string& error, std::string_view portName)
{
    LineValue parsed;
    if (!parseLineValue(value, parsed, error)) return nullptr;
    switch (parsed.kind) {
    case LineKind::Stdio:
        if (!isOpen(STDIN_FILENO, error) || !isOpen(STDOUT_FILENO, error)) return nullptr;
        return std::make_unique<FdLine>(LineEnds{.inFd = STDIN_FILENO, .outFd = STDOUT_FILENO, .borrowed = true},
                                        parsed.options);
    case LineKind::Fd:
        if (!isOpen(parsed.fd, error)) return nullptr;
        return std::make_unique<FdLine>(LineEnds{.inFd = parsed.fd, .outFd = parsed.fd, .borrowed = true}, parsed.options);
    case LineKind::Listen:
    case LineKind::Pty: {
        std::unique_ptr<AnsweringLine> line = AnsweringLine::prepare(parsed, std::string(portName), error);
        if (!line || !line->answer(error)) return nullptr;
        return line;
    }
    case LineKind::Connect: {
        // Where the door's error lines go: a BBS's several nodes are told apart in QUENDRIX_LOG.
        writeErrorLines(std::getenv, std::string(portName) + " is connecting to " + parsed.host + ":" + parsed.port + "\n",
                        STDERR_FILENO);
        int fd = connectTo(parsed.host, parsed.port, error);
        return fd < 0 ? nullptr : ownedLine(fd, parsed);
    }
    case LineKind::Serial: {
        int fd = openSerialDevice(parsed.device, error);
        return fd < 0 ? nullptr : ownedLine(fd, parsed, true);
    }
    }
    return nullptr;
}

}  // namespace host
