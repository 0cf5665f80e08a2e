// The scripted caller; a test can act as each byte reaches them (hang up on one, look at the
// screen).
#pragma once

#include <cstdint>
#include <functional>

#include "tests/support/scripted_line.h"

class CallerLine : public ScriptedLine {
public:
    void hangUpOn(char byte)
    {
        onByteSent = [this, byte](uint8_t sentByte) {
            if (sentByte == static_cast<uint8_t>(byte)) setCarrier(false);
        };
    }
    void putByte(uint8_t byte) override
    {
        ScriptedLine::putByte(byte);
        if (onByteSent) onByteSent(byte);
    }

    std::function<void(uint8_t)> onByteSent;
};
