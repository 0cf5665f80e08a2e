// Any keys typed at the local logon's prompts (then two Enters, so it always finishes): the
// caller it leaves behind is one the rest of the door can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "door/dropfiles/drop_file.h"
#include "fuzz/startup_fuzz_support.h"
#include "pc/attachments.h"
#include "pc/keyboard.h"

namespace {

// The sysop's keyboard: the fuzzer's keys, fed while the buffer has room.
class Typist : public pc::View {
public:
    explicit Typist(std::deque<uint16_t> keys) : keys_(std::move(keys)) {}
    void present(const pc::VideoState&, bool) override {}
    void readKeys(pc::Keyboard& keyboard) override
    {
        while (!keys_.empty() && keyboard.push(keys_.front())) keys_.pop_front();
        if (keys_.empty() && keyboard.empty() && ++idleReads_ > 100000) std::abort();  // waits past its keys
    }
    pc::WaitHandle waitHandle() const override { return {}; }
    void tone(uint16_t) override {}
    void stepAside() override {}
    void comeBack() override {}
    void restore() override {}

private:
    std::deque<uint16_t> keys_;
    int idleReads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::deque<uint16_t> keys;
    for (size_t i = 0; i < size; ++i) keys.push_back(data[i]);
    keys.push_back(0x1C0D);
    keys.push_back(0x1C0D);
    FuzzDoor fuzz("UNUSED", "");
    Typist typist(std::move(keys));
    fuzz.machine.attachView(&typist);
    fuzz.door.bbs.bbsType = 1;
    fuzz.door.bbs.maxTime = 999;
    fuzz.door.bbs.sysopFirstName = "TAVEN";
    fuzz.door.bbs.sysopLastName = "QUISTA";
    fuzz.run([&] { readDropFile(fuzz.door); });
    if (!fuzz.door.port.localOnly) std::abort();
    checkCaller(fuzz.door);
    return 0;
}
