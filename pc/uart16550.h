// A 16550 UART without FIFO whose far side is a Line.
#pragma once

#include <cstdint>

#include "pc/attachments.h"

namespace pc {

class Uart16550 {
public:
    void attach(Line* line) { line_ = line; }
    Line* line() const { return line_; }

    // Register access at base + offset (0..7); nowUs paces the receiver.
    uint8_t read(uint8_t offset, uint64_t nowUs);
    void write(uint8_t offset, uint8_t value, uint64_t nowUs);
    // Lets received bytes waiting in the line enter RBR as the character time allows.
    void advance(uint64_t nowUs);
    // The interrupt output as the 8259 sees it (gated by MCR OUT2).
    bool irqLine() const;
    // When the next waiting byte may enter RBR; UINT64_MAX when nothing waits.
    uint64_t nextEventUs() const;

private:
    Line* line_ = nullptr;
    // Register state is added with the serial line.
};

}  // namespace pc
