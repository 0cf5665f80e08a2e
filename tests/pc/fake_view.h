// A sysop's view for the machine's tests: types the keys it is given, records what the
// machine asked of it.
#pragma once

#include <string>
#include <vector>

#include "pc/attachments.h"
#include "pc/keyboard.h"

class FakeView : public pc::View {
public:
    std::vector<uint16_t> keys;  // typed at the next readKeys
    int fd = -1;                 // the descriptor it says to sleep on
    int presents = 0;
    int keyReads = 0;
    bool lastScrollLock = false;
    std::vector<uint16_t> tones;
    std::vector<std::string>* log = nullptr;  // stepAside and comeBack, in order

    void present(const pc::VideoState&, bool scrollLock) override
    {
        ++presents;
        lastScrollLock = scrollLock;
    }
    void readKeys(pc::Keyboard& keyboard) override
    {
        ++keyReads;
        for (uint16_t key : keys) keyboard.push(key);
        keys.clear();
    }
    pc::WaitHandle waitHandle() const override { return {fd, false}; }
    void tone(uint16_t hz) override { tones.push_back(hz); }
    void stepAside() override { note("stepAside"); }
    void comeBack() override { note("comeBack"); }
    void restore() override {}

private:
    void note(const char* what)
    {
        if (log) log->emplace_back(what);
    }
};
