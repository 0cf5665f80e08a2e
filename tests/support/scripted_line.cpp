// The scripted caller's line.
#include "tests/support/scripted_line.h"

// Plays the far end of a serial line from memory: caller bytes leave in the order pushed, control
// settings are merely recorded, and each push or take refreshes the levels, so data-waiting drops
// with the last byte.
void ScriptedLine::pushCallerBytes(std::string_view bytes)
{
    for (char c : bytes) fromCaller_.push_back(static_cast<uint8_t>(c));
    updateLevels();
}

std::string ScriptedLine::takeSent()
{
    std::string taken;
    taken.swap(sent_);
    return taken;
}

bool ScriptedLine::takeByte(uint8_t& byte)
{
    if (fromCaller_.empty()) return false;
    byte = fromCaller_.front();
    fromCaller_.pop_front();
    updateLevels();
    return true;
}

void ScriptedLine::setLineControl(uint32_t speedBps, uint8_t lineControl)
{
    lastSpeedBps_ = speedBps;
    lastLineControl_ = lineControl;
    ++lineControlCalls_;
}

void ScriptedLine::setModemControl(bool dtr, bool rts)
{
    dtr_ = dtr;
    rts_ = rts;
}
