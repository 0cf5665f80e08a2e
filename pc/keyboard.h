// The BIOS keyboard buffer of PC key codes and the shift-flags byte at 0040:0017.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

class Keyboard {
public:
    static constexpr size_t CAPACITY = 15;  // the BIOS buffer's 16 words hold 15 keys
    static constexpr uint8_t SCROLL_LOCK = 0x10;

    bool hasRoom() const { return keys_.size() < CAPACITY; }
    // A key code is scan code << 8 | ASCII; extended keys have ASCII 0.
    bool push(uint16_t code)
    {
        if (!hasRoom()) return false;
        keys_.push_back(code);
        return true;
    }
    bool empty() const { return keys_.empty(); }
    uint16_t peek() const { return keys_.front(); }
    uint16_t pop()
    {
        uint16_t code = keys_.front();
        keys_.pop_front();
        return code;
    }
    bool scrollLock() const { return (shiftFlags & SCROLL_LOCK) != 0; }
    void toggleScrollLock() { shiftFlags ^= SCROLL_LOCK; }

    uint8_t shiftFlags = 0;

private:
    std::deque<uint16_t> keys_;
};

}  // namespace pc
