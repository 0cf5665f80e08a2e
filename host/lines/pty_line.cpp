// A pty master hangs up (POLLHUP) once its slave has been opened and closed again and comes
// back when a program opens the slave: the pty is opened and closed once here so that the
// wait for the sysop's terminal can watch that.
#include "host/lines/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>

#include "common/hangup.h"
#include "common/signals.h"
#include "common/wait_set.h"

namespace host {

namespace {
constexpr std::chrono::milliseconds ATTACH_CHECK{50};
}

int openPty(std::string& slaveName, std::string& error)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0 || ptsname_r(master, name, sizeof name) != 0) {
        error = std::string("cannot open a pty: ") + std::strerror(errno);
        if (master >= 0) close(master);
        return -1;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        if (slave >= 0) close(slave);
        close(master);
        return -1;
    }
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    close(slave);
    slaveName = name;
    return master;
}

bool waitForPtyAttach(int master, std::string& error)
{
    uint32_t hangups = hangupCount();  // any SIGHUP, the console terminal's too: nobody called yet
    // A hang-up is a state, not an event, so poll reports it at once: look again now and then.
    for (;;) {
        pollfd request{master, POLLIN, 0};
        if (poll(&request, 1, 0) >= 0 && !(request.revents & POLLHUP)) return true;
        if (hangupCount() != hangups) {
            error = "hung up while waiting for a terminal on the pty";
            return false;
        }
        if (terminateSignal() != 0) {
            error = "ended by a signal while waiting for a terminal on the pty";
            return false;
        }
        WaitSet{}.wait(ATTACH_CHECK);  // nothing but a signal ends it sooner
    }
}

}  // namespace host
