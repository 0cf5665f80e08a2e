// Any bytes through the local ANSI interpreter keep the cursor on the 80 x 25 screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/console/ansi_local.h"
#include "door/console/local_console.h"
#include "door/door.h"
#include "pc/pc.h"
#include "pc/virtual_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pc::VirtualClock clock;
    pc::Pc machine(clock);
    Door door(machine);
    ansiLocalReset(door);
    // The first byte picks the window, so narrow and offset windows are fuzzed too.
    if (size > 0 && (data[0] & 1) != 0) consoleWindow(door, 1 + data[0] % 8, 1 + data[0] % 5, 80 - data[0] % 7, 24);
    for (size_t i = 0; i < size; ++i) {
        ansiLocalChar(door, data[i]);
        int column = consoleWhereX(door) + door.console.windowLeft - 1;
        int row = consoleWhereY(door) + door.console.windowTop - 1;
        const pc::VideoState& video = machine.video();
        if (column < 1 || column > 80 || row < 1 || row > 25 || video.cursorColumn != column - 1 ||
            video.cursorRow != row - 1) {
            std::abort();
        }
    }
    return 0;
}
