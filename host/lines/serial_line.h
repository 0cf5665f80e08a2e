// A real serial port behind a UART: the divisor and LCR become termios settings, MCR's DTR and
// RTS the port's modem lines, and DCD and CTS are read back for MSR.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

namespace host {

// Opens the device without becoming its controlling terminal and without waiting for DCD,
// raw, receiver on, modem control on (CLOCAL off: a modem's DCD drop hangs the line up),
// RTS/CTS flow control, and HUPCL off (DTR stays up when the door closes the port, so the BBS
// keeps its caller). -1 with the reason in error.
int openSerialDevice(const std::string& path, std::string& error);

// The standard termios speed nearest to speedBps (a tie goes to the faster).
speed_t nearestStandardSpeed(uint32_t speedBps);

// The UART's speed and LCR as termios settings: LCR bits 0-1 data bits, bit 2 stop bits,
// bits 3-5 parity.
void setFrame(termios& mode, uint32_t speedBps, uint8_t lineControl);
void applyLineControl(int fd, uint32_t speedBps, uint8_t lineControl);

void applyModemControl(int fd, bool dtr, bool rts);

struct ModemStatus {
    bool carrier = true;
    bool clearToSend = true;
};

// False when the device has no modem lines (a pty), so status stays as it was.
bool readModemStatus(int fd, ModemStatus& status);

// Whether the driver reports the modem lines' changes as they happen (their counts, which
// TIOCGICOUNT reads and TIOCMIWAIT waits on): its DCD drop then hangs the line up (CLOCAL is
// off), which wakes a poll. Without that a poll sees no carrier drop.
bool reportsModemChanges(int fd);

}  // namespace host
