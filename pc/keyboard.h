// The BIOS keyboard buffer of PC key codes and the shift-flags byte at 0040:0017. Keys typed
// while the buffer is full are held, in order, and move in as the door takes keys out: a
// sysop typing fast loses none, whichever console (terminal or attach socket) they came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

class Keyboard {
public:
    static constexpr size_t CAPACITY = 15;  // the BIOS buffer's 16 words hold 15 keys
    static constexpr size_t HELD = 240;     // typed beyond the buffer; a console holds the rest
    static constexpr uint8_t SCROLL_LOCK = 0x10;

    // A key code is scan code << 8 | ASCII; extended keys have ASCII 0.
    bool push(uint16_t code)
    {
        if (buffer_.size() < CAPACITY) {
            buffer_.push_back(code);
            return true;
        }
        if (held_.size() == HELD) return false;
        held_.push_back(code);
        return true;
    }
    bool empty() const { return buffer_.empty(); }
    uint16_t peek() const { return buffer_.front(); }
    uint16_t pop()
    {
        uint16_t code = buffer_.front();
        buffer_.pop_front();
        if (!held_.empty()) {
            buffer_.push_back(held_.front());
            held_.pop_front();
        }
        return code;
    }
    bool scrollLock() const { return (shiftFlags & SCROLL_LOCK) != 0; }
    void toggleScrollLock() { shiftFlags ^= SCROLL_LOCK; }

    uint8_t shiftFlags = 0;

private:
    std::deque<uint16_t> buffer_;  // what INT 16h sees
    std::deque<uint16_t> held_;
};

}  // namespace pc
