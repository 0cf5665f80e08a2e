// The register file of a software-interrupt call, as BIOS and DOS services see it.
#pragma once

#include <cstdint>

namespace pc {

struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    bool carry = false;  // DOS reports failure with CF set and the error number in AX
    bool zero = false;   // INT 16h 01h: ZF set when no key is waiting

    uint8_t ah() const { return high(ax); }
    uint8_t al() const { return low(ax); }
    uint8_t bh() const { return high(bx); }
    uint8_t bl() const { return low(bx); }
    uint8_t ch() const { return high(cx); }
    uint8_t cl() const { return low(cx); }
    uint8_t dh() const { return high(dx); }
    uint8_t dl() const { return low(dx); }
    void setAh(uint8_t v) { setHigh(ax, v); }
    void setAl(uint8_t v) { setLow(ax, v); }
    void setBh(uint8_t v) { setHigh(bx, v); }
    void setBl(uint8_t v) { setLow(bx, v); }
    void setCh(uint8_t v) { setHigh(cx, v); }
    void setCl(uint8_t v) { setLow(cx, v); }
    void setDh(uint8_t v) { setHigh(dx, v); }
    void setDl(uint8_t v) { setLow(dx, v); }

private:
    static uint8_t high(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
    static uint8_t low(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
    static void setHigh(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0x00FF) | (v << 8)); }
    static void setLow(uint16_t& r, uint8_t v) { r = static_cast<uint16_t>((r & 0xFF00) | v); }
};

// An interrupt vector: the handler's code and the data it works on, comparable like a
// segment:offset pair so a driver can tell whether the vector it saved is still in place.
struct FarPointer {
    using Code = void (*)(void* context, Registers& regs);
    Code code = nullptr;
    void* context = nullptr;

    explicit operator bool() const { return code != nullptr; }
    bool operator==(const FarPointer&) const = default;
};

}  // namespace pc
