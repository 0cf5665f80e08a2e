// Error lines on stderr, kept from the caller.
#include "host/error_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "host/lines/utf8_codec.h"

namespace host {
namespace {

bool sameFile(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The descriptors a line value puts the caller on: stdio's two, fd:N's one. Read from the
// kind alone, so a value whose options are wrong is still kept from.
bool valueUses(std::string_view value, int errorFd)
{
    std::string_view kind = value.substr(0, value.find(','));
    if (kind == "stdio") return sameFile(errorFd, STDIN_FILENO) || sameFile(errorFd, STDOUT_FILENO);
    if (!kind.starts_with("fd:")) return false;
    int fd = -1;
    std::string_view number = kind.substr(3);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    return error == std::errc() && end == number.data() + number.size() && sameFile(errorFd, fd);
}

}  // namespace

bool errorOutputReachesCaller(const Environment& environment, int errorFd)
{
    for (int com = 1; com <= 4; ++com) {
        const char* value = environment(("QUENDRIX_COM" + std::to_string(com)).c_str());
        if (value != nullptr && valueUses(value, errorFd)) return true;
    }
    return false;
}

std::string doorErrorText(std::string_view cp437)
{
    std::string text;
    for (char ch : cp437) utf8Encode(static_cast<uint8_t>(ch), text);
    return text;
}

void writeErrorLines(const Environment& environment, std::string_view text, int errorFd)
{
    if (text.empty() || errorOutputReachesCaller(environment, errorFd)) return;
    std::string out;
    bool lineOpen = false;
    for (char ch : text) {
        const auto byte = static_cast<uint8_t>(ch);
        if (byte == '\n') {
            if (lineOpen) out += '\n';
            lineOpen = false;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) continue;
        if (!lineOpen) out += "quendrix: ";
        lineOpen = true;
        out += ch;
    }
    if (lineOpen) out += '\n';
    for (size_t done = 0; done < out.size();) {
        ssize_t wrote = write(errorFd, out.data() + done, out.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;  // a log that cannot be written to: nothing else to tell it
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace host
