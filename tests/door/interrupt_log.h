// Hooks software interrupts of the test PC and records each call's number and AX, in order.
// A hook can hand each call on to the handler it replaced, or stand in for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "pc/pc.h"

class InterruptLog {
public:
    struct Call {
        uint8_t number = 0;
        uint16_t ax = 0;
    };

    explicit InterruptLog(pc::Pc& machine) : pc_(machine) {}
    ~InterruptLog()
    {
        for (auto hook = hooks_.rbegin(); hook != hooks_.rend(); ++hook) pc_.setVector(hook->number, hook->previous);
    }
    InterruptLog(const InterruptLog&) = delete;
    InterruptLog& operator=(const InterruptLog&) = delete;

    void hook(uint8_t number, bool chain)
    {
        hooks_.push_back(Hook{this, number, pc_.vector(number), chain});
        pc_.setVector(number, pc::FarPointer{&InterruptLog::handler, &hooks_.back()});
    }
    int count(uint8_t number, uint8_t ah) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) {
            return c.number == number && (c.ax >> 8) == ah;
        }));
    }

    std::vector<Call> calls;
    std::function<void(const Call&)> onCall;  // after the call is recorded

private:
    struct Hook {
        InterruptLog* log = nullptr;
        uint8_t number = 0;
        pc::FarPointer previous;
        bool chain = false;
    };
    static void handler(void* context, pc::Registers& regs)
    {
        Hook& hook = *static_cast<Hook*>(context);
        hook.log->calls.push_back(Call{hook.number, regs.ax});
        if (hook.log->onCall) hook.log->onCall(hook.log->calls.back());
        if (hook.chain && hook.previous) hook.previous.code(hook.previous.context, regs);
    }

    pc::Pc& pc_;
    std::deque<Hook> hooks_;  // stable addresses: each is a vector's context
};
