// A door on a test PC with a scripted caller on COM1, the port opened through the port layer
// as the start-up opens it, a blank screen and the door's output window (rows 1 to 24) set.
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
#include "tests/support/caller_port.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_pc.h"

// The scripted caller; a test can act as each byte reaches them (hang up, look at the screen).
class CallerLine : public ScriptedLine {
public:
    void hangUpOn(char byte)
    {
        onByteSent = [this, byte](uint8_t sentByte) {
            if (sentByte == static_cast<uint8_t>(byte)) setCarrier(false);
        };
    }
    void putByte(uint8_t byte) override
    {
        ScriptedLine::putByte(byte);
        if (onByteSent) onByteSent(byte);
    }

    std::function<void(uint8_t)> onByteSent;
};

class DoorFixture : public ::testing::Test {
public:
    DoorFixture()
    {
        machine.pc.attachLine(1, &line);
        openCallerPort(door, 38400);
        consoleClearWindow(door);  // blanks, as after a mode set
        consoleWindow(door, 1, 1, 80, 24);
    }

    // What the caller received since the last call.
    std::string sent() { return line.takeSent(); }
    // The characters of an absolute screen row, without its trailing blanks.
    std::string screenRow(int row)
    {
        std::string text;
        for (int column = 0; column < pc::VideoState::COLUMNS; ++column) {
            text.push_back(static_cast<char>(machine.pc.video().character(column, row - 1)));
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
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
