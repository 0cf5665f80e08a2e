// A text file through the PC's DOS services, for the door's files and the application's: each
// ends on a failure in its own words, so the file only reports the DOS error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc.h"

struct Door;

// Closed when it goes.
class DosTextFile {
public:
    enum class Read : uint8_t { Line, EndOfFile, Error };

    DosTextFile(Door& door, std::string_view path, pc::FileMode mode = pc::FileMode::Read);
    ~DosTextFile();
    DosTextFile(const DosTextFile&) = delete;
    DosTextFile& operator=(const DosTextFile&) = delete;

    bool isOpen() const { return open_; }
    // The DOS error number of the open, read or write that failed last.
    uint16_t lastError() const { return lastError_; }
    // The next line, at most maxLength bytes, without its line end.
    Read readLine(std::string& line, size_t maxLength);
    // The bytes in one piece; false when the write failed.
    bool write(std::string_view bytes);

private:
    Door& door_;
    uint16_t handle_ = 0;
    bool open_ = false;
    uint16_t lastError_ = pc::dos_error::NONE;
};
