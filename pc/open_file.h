// An open DOS file handle: the Linux descriptor and a small read buffer, so that a text
// line can look one byte ahead for the LF of a CR LF and a file read in 128-byte blocks costs
// a system call per buffer, not per block.
#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace pc {

struct OpenFile {
    static constexpr size_t BUFFER_BYTES = 4096;

    OpenFile(int descriptor, FileMode openMode) : fd(descriptor), mode(openMode) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Reads the next block once the buffer is used up, as DOS reads a sector into its
    // buffers: the bytes now buffered, 0 at the end of the file, -1 on an error (in errno).
    ssize_t refill()
    {
        if (start < end) return static_cast<ssize_t>(end - start);
        ssize_t got = 0;
        do got = ::read(fd, buffer.data(), buffer.size());
        while (got < 0 && errno == EINTR);
        start = 0;
        end = got > 0 ? static_cast<size_t>(got) : 0;
        return got;
    }

    int fd = -1;
    FileMode mode = FileMode::Read;
    std::array<uint8_t, BUFFER_BYTES> buffer{};
    size_t start = 0;  // buffer[start, end) is read ahead and not yet taken
    size_t end = 0;
    bool endMarkSeen = false;  // a Ctrl-Z ended the text
};

}  // namespace pc
