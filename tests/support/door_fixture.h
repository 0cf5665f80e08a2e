// A door on a test PC with a scripted caller on COM1, control's hooks and the port opened
// through the port layer as the start-up installs and opens them, a blank screen and the
// door's output window (rows 1 to 24) set.
// Helpers read both screens, press local keys and run an end of the program through the
// exit chain.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "door/console/local_console.h"
#include "door/control/startup.h"
#include "door/door.h"
#include "tests/support/caller_line.h"
#include "tests/support/caller_port.h"
#include "tests/support/screen_row.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

class DoorFixture : public ::testing::Test {
public:
    DoorFixture()
    {
        machine.pc.attachLine(1, &line);
        installControlHooks(door);
        openCallerPort(door, 38400);
        consoleClearWindow(door);  // blanks, as after a mode set
        consoleWindow(door, 1, 1, 80, 24);
    }

    // What the caller received since the last call.
    std::string sent() { return line.takeSent(); }
    // The characters of an absolute screen row, without its trailing blanks.
    std::string screenRow(int row) { return screenRowText(machine.pc.video(), row); }
    uint8_t attributeAt(int column, int row) { return machine.pc.video().attribute(column - 1, row - 1); }
    // A key at the local keyboard; an extended key is 0 and its scan code.
    void pushKey(uint8_t ascii) { machine.pc.keyboard().push(ascii); }
    void pushExtendedKey(uint8_t scanCode) { machine.pc.keyboard().push(static_cast<uint16_t>(scanCode << 8)); }

    // The door started now, with this many minutes for the caller (the status line's check
    // ends the door at the first key wait while the limit is 0).
    void startClock(int16_t timeLimitMinutes)
    {
        noteStartTime(door);
        door.caller.timeLimit = timeLimitMinutes;
    }

    template <class Body>
    int endCode(Body&& body)
    {
        return ::endCode(machine.pc, body);
    }

    CallerLine line;  // outlives the machine it is attached to
    TestPc machine;
    Door door{machine.pc};
};
