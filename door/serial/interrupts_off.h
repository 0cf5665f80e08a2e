// The processor's interrupts off for one scope; back on at every way out of it, exceptions
// included, whatever the flag was on entry.
#pragma once

#include "pc/pc.h"

class InterruptsOff {
public:
    explicit InterruptsOff(pc::Pc& machine) : pc_(machine) { pc_.cli(); }
    ~InterruptsOff() { pc_.sti(); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    pc::Pc& pc_;
};
