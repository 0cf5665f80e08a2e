// The door: its records of door-wide state, each owned by the subsystem it is named for, each
// module's own state, and the PC it runs on. Every operation of the door's code is a free
// function taking the Door first.
#pragma once

#include <random>

#include "door/console/ansi_state.h"
#include "door/console/console_state.h"
#include "door/control/bbs_state.h"
#include "door/control/environment_state.h"
#include "door/control/status_state.h"
#include "door/dropfiles/caller_state.h"
#include "door/io/io_hooks.h"
#include "door/io/key_state.h"
#include "door/io/screen_state.h"
#include "door/io/text_device.h"
#include "pc/pc.h"
#include "door/serial/port_state.h"
#include "door/serial/uart_state.h"

struct Door {
    explicit Door(pc::Pc& machine) : pc(machine) {}
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    pc::Pc& pc;
    CallerState caller;
    BbsState bbs;
    PortState port;
    StatusState status;
    ScreenState screen;
    KeyState keys;
    EnvironmentState environment;
    UartDriverState uart;
    AnsiState ansi;
    ConsoleState console;
    DoorTextFile doorTextFile;
    pc::ExitProc savedExitProc;  // the handler the door's exit handler hands on to
    std::minstd_rand random;     // seeded from the time of day at start-up
    IoHooks ioHooks;
    // The port layer's wait for a line that holds a byte back runs this on every pass. The
    // start-up makes it the key input's sendWaitPass, so a send can run the sysop's hot keys,
    // and through them the status line's time limit and the F2 sysop chat, which sends in its
    // turn: that re-entry is why sendsWithoutWait exists. A hook, so the port layer does not
    // call up into key input; a bare door's send only waits.
    void (*sendWaitHook)(Door&) = [](Door&) {};
    // Set while a hot key acts or the time limit ends the door: what they send does not wait
    // for a caller's line that holds its bytes back, as the send they may have come from does.
    bool sendsWithoutWait = false;
};

// Ends the program with the code: unwinds to main, which runs the exit chain once.
[[noreturn]] inline void endProgram(Door&, int code) { throw pc::ProgramEnd{code}; }
