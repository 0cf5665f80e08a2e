// termios and modem-line ioctls for serial: lines.
#include "host/lines/serial_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

struct StandardSpeed {
    uint32_t bps;
    speed_t code;
};

constexpr std::array<StandardSpeed, 30> STANDARD_SPEEDS{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

constexpr uint8_t LCR_WORD_LENGTH = 0x03;
constexpr uint8_t LCR_TWO_STOP_BITS = 0x04;
constexpr uint8_t LCR_PARITY_ENABLE = 0x08;
constexpr uint8_t LCR_EVEN_PARITY = 0x10;
constexpr uint8_t LCR_STICK_PARITY = 0x20;

constexpr std::array<tcflag_t, 4> CHARACTER_SIZES{CS5, CS6, CS7, CS8};

}  // namespace

int openSerialDevice(const std::string& path, std::string& error)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    termios mode{};
    if (!isatty(fd) || tcgetattr(fd, &mode) < 0) {
        error = path + " is not a serial device";
        close(fd);
        return -1;
    }
    cfmakeraw(&mode);
    mode.c_cflag |= CREAD | CRTSCTS;
    mode.c_cflag &= ~(CLOCAL | HUPCL);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &mode);
    return fd;
}

speed_t nearestStandardSpeed(uint32_t speedBps)
{
    const StandardSpeed* best = &STANDARD_SPEEDS[0];
    for (const StandardSpeed& speed : STANDARD_SPEEDS) {
        uint32_t distance = speed.bps > speedBps ? speed.bps - speedBps : speedBps - speed.bps;
        uint32_t bestDistance = best->bps > speedBps ? best->bps - speedBps : speedBps - best->bps;
        if (distance <= bestDistance) best = &speed;
    }
    return best->code;
}

void setFrame(termios& mode, uint32_t speedBps, uint8_t lineControl)
{
    speed_t speed = nearestStandardSpeed(speedBps);
    cfsetispeed(&mode, speed);
    cfsetospeed(&mode, speed);
    mode.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    mode.c_cflag |= CHARACTER_SIZES[lineControl & LCR_WORD_LENGTH];
    if (lineControl & LCR_TWO_STOP_BITS) mode.c_cflag |= CSTOPB;
    if (lineControl & LCR_PARITY_ENABLE) {
        mode.c_cflag |= PARENB;
        bool even = lineControl & LCR_EVEN_PARITY;
        // Stick parity: the bit is always 1 (mark) without EPS, always 0 (space) with it.
        if (lineControl & LCR_STICK_PARITY) mode.c_cflag |= CMSPAR;
        if (!even) mode.c_cflag |= PARODD;
    }
}

void applyLineControl(int fd, uint32_t speedBps, uint8_t lineControl)
{
    termios mode{};
    if (tcgetattr(fd, &mode) < 0) return;
    setFrame(mode, speedBps, lineControl);
    tcsetattr(fd, TCSANOW, &mode);
}

void applyModemControl(int fd, bool dtr, bool rts)
{
    int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int lower = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (raise) ioctl(fd, TIOCMBIS, &raise);
    if (lower) ioctl(fd, TIOCMBIC, &lower);
}

bool readModemStatus(int fd, ModemStatus& status)
{
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) < 0) return false;
    status.carrier = lines & TIOCM_CAR;
    status.clearToSend = lines & TIOCM_CTS;
    return true;
}

bool reportsModemChanges(int fd)
{
    serial_icounter_struct counts{};
    return ioctl(fd, TIOCGICOUNT, &counts) == 0;
}

}  // namespace host
