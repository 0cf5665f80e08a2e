// The 8259 pair in fully nested mode. Request lines are levels: a device holds its line up
// until its cause is served, so a request is never lost between two interrupt points.
#include "pc/pic.h"

#include <bit>

namespace pc {

namespace {

constexpr uint8_t MASTER_BASE = 0x08;
constexpr uint8_t SLAVE_BASE = 0x70;
constexpr uint8_t CASCADE_IRQ = 2;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
constexpr uint8_t SPECIFIC_EOI = 0x60;

// The highest-priority (lowest-numbered) request above every bit in service, or -1.
int highestRequest(uint8_t requests, uint8_t inService)
{
    const int request = std::countr_zero(requests);  // 8 when there is none
    return request < std::countr_zero(inService) ? request : -1;
}

int lowestSetBit(uint8_t bits)
{
    return bits == 0 ? -1 : std::countr_zero(bits);
}

}  // namespace

std::optional<uint8_t> PicPair::pendingVector() const
{
    const auto slaveRequests = static_cast<uint8_t>((lines_ >> 8) & ~slaveMask_);
    const int slave = highestRequest(slaveRequests, static_cast<uint8_t>(inService_ >> 8));
    auto masterRequests = static_cast<uint8_t>(lines_ & 0xFF & ~(1u << CASCADE_IRQ));
    if (slave >= 0) masterRequests = static_cast<uint8_t>(masterRequests | (1u << CASCADE_IRQ));
    masterRequests = static_cast<uint8_t>(masterRequests & ~masterMask_);
    const int master = highestRequest(masterRequests, static_cast<uint8_t>(inService_ & 0xFF));
    if (master < 0) return std::nullopt;
    if (master == CASCADE_IRQ) return static_cast<uint8_t>(SLAVE_BASE + slave);
    return static_cast<uint8_t>(MASTER_BASE + master);
}

void PicPair::acknowledge(uint8_t vector)
{
    if (vector >= SLAVE_BASE && vector < SLAVE_BASE + 8) {
        inService_ = static_cast<uint16_t>(inService_ | 1u << (8 + vector - SLAVE_BASE) | 1u << CASCADE_IRQ);
    } else if (vector >= MASTER_BASE && vector < MASTER_BASE + 8) {
        inService_ = static_cast<uint16_t>(inService_ | 1u << (vector - MASTER_BASE));
    }
}

uint8_t PicPair::read(uint16_t port) const
{
    switch (port) {
    case 0x21: return masterMask_;
    case 0xA1: return slaveMask_;
    case 0x20: return static_cast<uint8_t>(lines_ & 0xFF);
    case 0xA0: return static_cast<uint8_t>(lines_ >> 8);
    default: return 0xFF;
    }
}

void PicPair::write(uint16_t port, uint8_t value)
{
    if (port == 0x21) {
        masterMask_ = value;
        return;
    }
    if (port == 0xA1) {
        slaveMask_ = value;
        return;
    }
    if (port != 0x20 && port != 0xA0) return;
    const int shift = port == 0x20 ? 0 : 8;
    const auto inService = static_cast<uint8_t>(inService_ >> shift);
    int bit = -1;
    if (value == NON_SPECIFIC_EOI) bit = lowestSetBit(inService);
    else if ((value & 0xF8) == SPECIFIC_EOI) bit = value & 0x07;
    // Initialisation and other command words: the BIOS's programming stays.
    if (bit >= 0) inService_ = static_cast<uint16_t>(inService_ & ~(1u << (shift + bit)));
}

}  // namespace pc
