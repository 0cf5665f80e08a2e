// The end of the program: one exception that unwinds to main, which runs the exit chain.
#pragma once

namespace pc {

struct ProgramEnd {
    int code = 0;
};

// An installed exit handler, as the runtime's ExitProc: the handler puts back the one it
// replaced before it returns, and the chain runs until none is left.
struct ExitProc {
    void (*code)(void* context) = nullptr;
    void* context = nullptr;

    explicit operator bool() const { return code != nullptr; }
    bool operator==(const ExitProc&) const = default;
};

}  // namespace pc
