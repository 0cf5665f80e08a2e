// A caller on a script: a pc::Line whose far side is the test. Push what the caller types,
// read what the door sent, drop carrier or CTS, and look at what the UART asked of the line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "pc/attachments.h"

class ScriptedLine : public pc::Line {
public:
    // --- The test's side ---
    void pushCallerBytes(std::string_view bytes);
    // Everything sent since the last takeSent, and forgets it.
    std::string takeSent();
    const std::string& sent() const { return sent_; }
    size_t waitingCallerBytes() const { return fromCaller_.size(); }
    void setCarrier(bool up)
    {
        carrier_ = up;
        updateLevels();
    }
    void setClearToSend(bool up)
    {
        clearToSend_ = up;
        updateLevels();
    }
    void setPaced(bool paced) { paced_ = paced; }

    // What the UART last programmed (0 before the first call).
    uint32_t lastSpeedBps() const { return lastSpeedBps_; }
    uint8_t lastLineControl() const { return lastLineControl_; }
    int lineControlCalls() const { return lineControlCalls_; }
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    int drainCalls() const { return drainCalls_; }

    // --- pc::Line ---
    void service() override {}
    pc::WaitHandle waitHandle() const override { return {}; }
    bool takeByte(uint8_t& byte) override;
    void putByte(uint8_t byte) override { sent_.push_back(static_cast<char>(byte)); }
    void drain() override { ++drainCalls_; }
    void setLineControl(uint32_t speedBps, uint8_t lineControl) override;
    void setModemControl(bool dtr, bool rts) override;
    bool paced() const override { return paced_; }
    void setRelaying(bool relaying) override { relaying_ = relaying; }
    bool relaying() const { return relaying_; }

private:
    void updateLevels() { setLevels(carrier_, clearToSend_, !fromCaller_.empty()); }

    std::deque<uint8_t> fromCaller_;
    std::string sent_;
    bool carrier_ = true;
    bool clearToSend_ = true;
    bool paced_ = false;
    bool relaying_ = false;
    uint32_t lastSpeedBps_ = 0;
    uint8_t lastLineControl_ = 0;
    int lineControlCalls_ = 0;
    bool dtr_ = false;
    bool rts_ = false;
    int drainCalls_ = 0;
};
