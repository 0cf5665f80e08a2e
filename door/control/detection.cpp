// Multitasker and RIP detection, and the time-slice release. The machine answers the DOS,
// multiplex and DESQview calls as the PC it emulates; every release idles it in poll().
#include "door/control/detection.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/console/local_console.h"
#include "door/control/door_end.h"
#include "door/door.h"
#include "door/io/colour.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "pc/registers.h"
#include "door/serial/port.h"

namespace {

constexpr std::array<std::string_view, 7> MULTITASKER_NAMES{
    "No Multiplexer Detected",
    "DESQview Detected",
    "Windows 3.xx Detected",
    "OS/2 Detected",
    "Win/NT Detected",
    "Dos 5.0 with Network Detected",
    "Dos 5.0+ Detected",
};

constexpr uint8_t MULTITASKER_NONE = 0;
constexpr uint8_t MULTITASKER_DESQVIEW = 1;
constexpr uint8_t MULTITASKER_WINDOWS = 2;
constexpr uint8_t MULTITASKER_OS2 = 3;
constexpr uint8_t MULTITASKER_WINDOWS_NT = 4;
constexpr uint8_t MULTITASKER_DOS5 = 5;

constexpr uint32_t RIP_FIRST_WAIT_MS = 222;
constexpr uint32_t RIP_POLL_MS = 2;
constexpr int RIP_MAX_POLLS = 666;     // the loop stops once polls exceed this
constexpr int RIP_MAX_RECEIVED = 13;   // ... or the bytes received exceed this
constexpr int RIP_POLLS_PER_SLICE = 50;

pc::Registers interrupt(Door& door, uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    door.pc.intr(number, regs);
    return regs;
}

uint8_t findMultitasker(Door& door)
{
    // DESQview answers the set-date call carrying its signature; DOS refuses the date.
    if (interrupt(door, 0x21, 0x2B01, 0, 0x4445, 0x5351).al() != 0xFF) return MULTITASKER_DESQVIEW;
    uint8_t windows = interrupt(door, 0x2F, 0x1600).al();
    if (windows != 0x00 && windows != 0x01 && windows != 0x80 && windows != 0xFF) return MULTITASKER_WINDOWS;
    pc::Registers version = interrupt(door, 0x21, 0x3000);
    uint8_t major = version.al();
    if (major == 10 || major == 20) return MULTITASKER_OS2;
    if (major < 5 || major > 9) return MULTITASKER_NONE;
    pc::Registers trueVersion = interrupt(door, 0x21, 0x3306);
    if (trueVersion.bx == 0x3205) return MULTITASKER_WINDOWS_NT;
    return trueVersion.bl() >= 5 ? MULTITASKER_DOS5 : MULTITASKER_NONE;
}

}  // namespace

void detectMultitasker(Door& door) { door.environment.multitasker = findMultitasker(door); }

void reportMultitasker(Door& door)
{
    setColor(door, 2, 0);
    uint8_t multitasker = door.environment.multitasker;
    uint8_t value = multitasker < MULTITASKER_NAMES.size() ? multitasker : MULTITASKER_NONE;
    consoleWriteLine(door, MULTITASKER_NAMES[value]);
    releaseTimeSlice(door);
}

void releaseTimeSlice(Door& door)
{
    switch (door.environment.multitasker) {
    case MULTITASKER_DESQVIEW:
        interrupt(door, 0x15, 0x101A);  // switch to DESQview's stack
        interrupt(door, 0x15, 0x1000);  // pause
        interrupt(door, 0x15, 0x1025);  // back to the door's stack
        break;
    case MULTITASKER_WINDOWS:
    case MULTITASKER_OS2:
    case MULTITASKER_WINDOWS_NT:
    case MULTITASKER_DOS5:
        interrupt(door, 0x2F, 0x1680);  // release the virtual machine's time slice
        break;
    default:
        interrupt(door, 0x28, 0);  // DOS idle
        break;
    }
}

bool detectRip(Door& door)
{
    if (door.port.localOnly) return false;
    sendRemote(door, "\x1b[0;30m\r\n");
    consoleWriteLine(door, "");
    consoleWriteLine(door, "Checking for RIP");
    sendRemote(door, "\x1b[!");
    consoleDelay(door, RIP_FIRST_WAIT_MS);

    std::string answer;
    int polls = 0;
    int received = 0;
    door.keys.lastKeyRemote = false;
    do {
        ++polls;
        if (!portCarrier(door)) carrierLost(door);
        uint8_t byte = 0;
        bool taken = readRemoteKey(door, byte);
        if (taken) door.keys.lastKeyRemote = true;
        if (taken && byte != 0) {
            answer.push_back(static_cast<char>(byte));
            ++received;
        } else if (polls % RIP_POLLS_PER_SLICE == 0) {
            releaseTimeSlice(door);
        }
        consoleDelay(door, RIP_POLL_MS);
    } while (polls <= RIP_MAX_POLLS && received <= RIP_MAX_RECEIVED);

    bool rip = answer.starts_with("RIP");
    if (rip) {
        consoleWriteLine(door, "Rip Detected");
        uint8_t dropped = 0;
        if (readRemoteKey(door, dropped)) door.keys.lastKeyRemote = true;
    }
    writeLine(door, "");
    return rip;
}
