// The one way the door talks to the caller's modem: every operation goes to the FOSSIL
// driver or to the door's own UART driver, as driverInUse says. Ports are 1-based here.
#pragma once

#include <array>
#include <cstdint>

#include "door/serial/port_state.h"

struct Door;

void portInitialise(Door& door);
void portSelectFossil(Door& door);
void portSelectInternal(Door& door);
void portGetDefaultAddresses(Door& door, std::array<uint16_t, 4>& base, std::array<uint8_t, 4>& irq);
void portSetAddresses(Door& door, const std::array<uint16_t, 4>& base, const std::array<uint8_t, 4>& irq);
// Result in lastOpenOk.
void portOpen(Door& door, uint8_t port);
void portSetBaud(Door& door, int32_t speedBps);
// Waits while the line holds the byte back, running door.sendWaitHook (the sysop's side of a
// key wait: hot keys, status line, time limit) on every pass, so a send can re-enter the
// door's code and send again; with the internal driver, ends the program (code 0) when
// carrier drops meanwhile. Waits for nothing while door.sendsWithoutWait is set.
void portSendChar(Door& door, uint8_t ch);
// 0 when nothing is waiting.
uint8_t portReceiveChar(Door& door);
bool portCharWaiting(Door& door);
bool portCarrier(Door& door);
void portDrainOutput(Door& door);
void portPurgeOutput(Door& door);
void portClose(Door& door, uint8_t port);

// Sends made in its scope wait for no line that holds their bytes back (door.sendsWithoutWait).
class SendsWithoutWait {
public:
    explicit SendsWithoutWait(Door& door);
    ~SendsWithoutWait();
    SendsWithoutWait(const SendsWithoutWait&) = delete;
    SendsWithoutWait& operator=(const SendsWithoutWait&) = delete;

private:
    Door& door_;
    bool saved_;
};
