// FOSSIL calls: AH the function, DX the port, the result read from AX.
#include "door/serial/fossil.h"

#include "door/door.h"
#include "pc/fossil.h"

namespace {

constexpr uint8_t FOSSIL_INTERRUPT = 0x14;
constexpr uint8_t FRAME_8N1 = 0x03;

struct SpeedCode {
    int32_t speedBps;
    uint8_t code;  // AL bits 5-7
};

// Speeds past 38400 reuse the low codes; anything unlisted gets the code of 19200.
constexpr SpeedCode SPEED_CODES[] = {
    {300, 2}, {600, 3}, {1200, 4}, {2400, 5}, {4800, 6}, {9600, 7},
    {19200, 0}, {38400, 1}, {57600, 2}, {76800, 3}, {115200, 4},
};
constexpr uint8_t DEFAULT_SPEED_CODE = 0;

pc::Registers call(Door& door, uint8_t function, pc::Registers regs = {})
{
    regs.setAh(function);
    regs.dx = door.port.fossilPort;
    door.pc.intr(FOSSIL_INTERRUPT, regs);
    return regs;
}

uint16_t status(Door& door)
{
    return call(door, pc::fossil::STATUS).ax;
}

}  // namespace

void fossilSetSpeed(Door& door, int32_t speedBps)
{
    uint8_t code = DEFAULT_SPEED_CODE;
    for (const SpeedCode& entry : SPEED_CODES)
        if (entry.speedBps == speedBps) code = entry.code;
    pc::Registers regs;
    regs.setAl(static_cast<uint8_t>(code << 5 | FRAME_8N1));
    call(door, pc::fossil::SET_SPEED, regs);
}

void fossilSend(Door& door, uint8_t byte)
{
    pc::Registers regs;
    regs.setAl(byte);
    call(door, pc::fossil::TRANSMIT, regs);
}

bool fossilReceive(Door& door, uint8_t& byte)
{
    byte = 0;
    if (!fossilCharWaiting(door)) return false;
    byte = call(door, pc::fossil::RECEIVE).al();
    return true;
}

bool fossilCharWaiting(Door& door)
{
    return status(door) & pc::fossil::STATUS_DATA_READY;
}

bool fossilCarrier(Door& door)
{
    return status(door) & pc::fossil::STATUS_CARRIER;
}

bool fossilRoomToSend(Door& door)
{
    return status(door) & pc::fossil::STATUS_THR_EMPTY;
}

bool fossilInit(Door& door)
{
    pc::Registers regs;
    regs.bx = 0;  // no break-flag address
    return call(door, pc::fossil::INITIALISE, regs).ax == pc::fossil::SIGNATURE;
}

void fossilDeinit(Door& door)
{
    call(door, pc::fossil::DEINITIALISE);
}

void fossilFlushOutput(Door& door)
{
    call(door, pc::fossil::FLUSH_OUTPUT);
}

void fossilPurgeOutput(Door& door)
{
    call(door, pc::fossil::PURGE_OUTPUT);
}

void fossilPurgeInput(Door& door)
{
    call(door, pc::fossil::PURGE_INPUT);
}
