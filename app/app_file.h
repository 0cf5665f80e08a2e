// The application's own files (configuration, taglines, page log). A failure on one of them
// is not caught: it ends the program with the DOS error number, as the runtime did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/io/dos_text_file.h"
#include "pc/pc.h"

struct Door;

// Writes "Runtime error N" on the local console, and on standard error with the file's path
// and what the error means, and ends the program with exit code N.
[[noreturn]] void runtimeError(Door& door, uint16_t dosError, std::string_view path);

// Says on the door's error lines, at once, that the file cannot be appended to and which
// runtime error its next append will end the door with: the page log is found unwritable at
// start-up, not only once a caller has typed a reason in vain.
void warnIfNotAppendable(Door& door, std::string_view path, std::string_view what);

// An application file open for one operation; closed when it goes out of scope.
class AppFile {
public:
    AppFile(Door& door, std::string_view path, pc::FileMode mode);

    // The next text line, at most maxLength bytes; false at the end of the file.
    bool readLine(std::string& line, size_t maxLength);
    // Writes the bytes in one piece.
    void write(std::string_view bytes);

private:
    Door& door_;
    std::string path_;  // as the door named it, for the error's line in the log
    DosTextFile file_;
};
