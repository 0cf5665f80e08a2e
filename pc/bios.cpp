// The BIOS services: video (INT 10h), equipment list (INT 11h), system (INT 15h, the
// DESQview calls) and keyboard (INT 16h), answering as the selected adapter would.
#include <algorithm>

#include "pc/pc.h"

namespace pc {

namespace {
constexpr uint16_t EGA_INFO_REQUEST = 0x10;
constexpr uint8_t EGA_MEMORY_256K = 3;
constexpr uint16_t EQUIPMENT_FLOPPY = 0x0001;
constexpr int EQUIPMENT_VIDEO_SHIFT = 4;
constexpr int EQUIPMENT_SERIAL_SHIFT = 9;

bool hasEga(AdapterKind adapter) { return adapter == AdapterKind::EgaMono || adapter == AdapterKind::VgaColour; }
}  // namespace

void Pc::installServices()
{
    vectors_[0x10] = FarPointer{&Pc::videoService, this};
    vectors_[0x11] = FarPointer{&Pc::equipmentService, this};
    vectors_[0x15] = FarPointer{&Pc::systemService, this};
    vectors_[0x16] = FarPointer{&Pc::keyboardService, this};
    vectors_[0x21] = FarPointer{&Pc::dosService, this};
    vectors_[0x28] = FarPointer{&Pc::dosIdleService, this};
    vectors_[0x2F] = FarPointer{&Pc::multiplexService, this};
}

void Pc::videoService(void* context, Registers& regs)
{
    Pc& pc = *static_cast<Pc*>(context);
    VideoState& video = pc.video_;
    switch (regs.ah()) {
    case 0x00:  // set mode; bit 7 keeps the screen
        video.mode = static_cast<uint8_t>(regs.al() & 0x7F);
        if (!(regs.al() & 0x80)) video.clear();
        video.cursorColumn = 0;
        video.cursorRow = 0;
        break;
    case 0x01:
        video.cursorStart = regs.ch();
        video.cursorEnd = regs.cl();
        break;
    case 0x02:
        video.cursorRow = regs.dh();
        video.cursorColumn = regs.dl();
        break;
    case 0x03:
        regs.setDh(video.cursorRow);
        regs.setDl(video.cursorColumn);
        regs.setCh(video.cursorStart);
        regs.setCl(video.cursorEnd);
        break;
    case 0x0F:
        regs.setAl(video.mode);
        regs.setAh(VideoState::COLUMNS);
        regs.setBh(0);
        break;
    case 0x11:  // character generator: only the font information of EGA and later
        if (regs.al() == 0x30 && hasEga(pc.adapter_)) {
            regs.cx = pc.characterHeight_;
            regs.setDl(VideoState::ROWS - 1);
        }
        break;
    case 0x12:  // alternate select: without an EGA BIOS nothing answers
        if (regs.bl() == EGA_INFO_REQUEST && hasEga(pc.adapter_)) {
            regs.setBh(pc.adapter_ == AdapterKind::EgaMono ? 1 : 0);
            regs.setBl(EGA_MEMORY_256K);
            regs.cx = 0;
        }
        break;
    default:
        break;
    }
}

void Pc::equipmentService(void* context, Registers& regs)
{
    const Pc& pc = *static_cast<Pc*>(context);
    const uint16_t initialMode = pc.adapter_ == AdapterKind::Mono ? 3 : 2;  // 80 x 25 mono, else colour
    const auto serialPorts = static_cast<uint16_t>(std::count_if(pc.uarts_.begin(), pc.uarts_.end(), [](const Uart16550& u) { return u.line() != nullptr; }));
    regs.ax = static_cast<uint16_t>(EQUIPMENT_FLOPPY | initialMode << EQUIPMENT_VIDEO_SHIFT | serialPorts << EQUIPMENT_SERIAL_SHIFT);
}

void Pc::systemService(void* context, Registers& regs)
{
    Pc& pc = *static_cast<Pc*>(context);
    switch (regs.ax) {
    case 0x1000:  // DESQview pause
        pc.idleWithInterruptsOn();
        break;
    case 0x101A:  // DESQview begin and end critical: nothing shares this machine
    case 0x1025:
        break;
    default:
        regs.setAh(0x86);  // unsupported function
        regs.carry = true;
        break;
    }
}

void Pc::keyboardService(void* context, Registers& regs)
{
    Pc& pc = *static_cast<Pc*>(context);
    switch (regs.ah()) {
    case 0x00:
    case 0x10:
        pc.interruptFlag_ = true;  // the BIOS waits with interrupts on
        while (pc.keyboard_.empty()) {
            pc.idle_.keyboardFoundEmpty = true;
            pc.idle();
        }
        regs.ax = pc.keyboard_.pop();
        break;
    case 0x01:
    case 0x11:
        pc.serviceIfDue();
        regs.zero = pc.keyboard_.empty();
        if (regs.zero) pc.idle_.keyboardFoundEmpty = true;
        if (!regs.zero) regs.ax = pc.keyboard_.peek();
        break;
    case 0x02:
        regs.setAl(pc.keyboard_.shiftFlags);
        break;
    default:
        break;
    }
}

}  // namespace pc
