// A PC for tests: a virtual clock, and a temporary directory that is drive C and the
// current directory, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

#include "pc/pc.h"
#include "pc/program_end.h"
#include "pc/virtual_clock.h"

struct TestPc {
    TestPc();
    ~TestPc();
    TestPc(const TestPc&) = delete;
    TestPc& operator=(const TestPc&) = delete;

    // relativePath uses "/" and may name subdirectories, which are made as needed.
    void writeFile(std::string_view relativePath, std::string_view contents) const;
    std::string readFile(std::string_view relativePath) const;
    void makeDirectory(std::string_view relativePath) const;
    std::string pathOf(std::string_view relativePath) const { return directory + "/" + std::string(relativePath); }

    std::string directory;  // first, so it exists before the machine is given it
    pc::VirtualClock clock;
    pc::Pc pc{clock};
};

// Runs body; when it ends the program, runs the exit chain as main does and gives the exit
// code; -1 when body returned.
template <class Body>
int endCode(pc::Pc& pc, Body&& body)
{
    try {
        body();
    } catch (const pc::ProgramEnd& end) {
        return pc.runExitChain(end.code);
    }
    return -1;
}
