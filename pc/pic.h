// The 8259 pair of the AT: master at 20h/21h, slave at A0h/A1h cascaded on IRQ 2.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

class PicPair {
public:
    // Level of an IRQ input line 0..15, as the device drives it.
    void setLine(uint8_t irq, bool level)
    {
        lines_ = static_cast<uint16_t>((lines_ & ~(1u << irq)) | (unsigned{level} << irq));
    }
    // The vector of the highest-priority request that is unmasked and not blocked by one
    // in service; acknowledging it sets its in-service bit until the EOI.
    std::optional<uint8_t> pendingVector() const;
    bool anyRequest() const { return lines_ != 0; }  // no line up: nothing can be pending
    void acknowledge(uint8_t vector);
    uint8_t read(uint16_t port) const;  // 21h/A1h give the mask; 20h/A0h the IRR
    void write(uint16_t port, uint8_t value);  // 21h/A1h set the mask; 20h/A0h take EOI 20h
    static bool handles(uint16_t port) { return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1; }

private:
    uint16_t lines_ = 0;
    uint8_t masterMask_ = 0xB8;  // as a DOS PC leaves it: timer, keyboard, cascade, FDC... open
    uint8_t slaveMask_ = 0xFF;
    uint16_t inService_ = 0;
};

}  // namespace pc
