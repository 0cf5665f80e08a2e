// An open DOS file handle: the Linux descriptor and a small read buffer, so that a text
// line can look one byte ahead for the LF of a CR LF.
#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace pc {

struct Pc::OpenFile {
    static constexpr size_t BUFFER_BYTES = 4096;

    OpenFile(int descriptor, FileMode openMode) : fd(descriptor), mode(openMode) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd = -1;
    FileMode mode = FileMode::Read;
    std::array<uint8_t, BUFFER_BYTES> buffer{};
    size_t start = 0;  // buffer[start, end) is read ahead and not yet taken
    size_t end = 0;
    bool endMarkSeen = false;  // a Ctrl-Z ended the text
};

}  // namespace pc
