// A 1 MiB ANSI screen drawn as /photo draws it (displayFile: the caller's line and the local
// screen through the local ANSI interpreter) to a caller on a loopback TCP socket, beside
// `cat` of the same file into the same kind of socket and beside the door's serial driver
// alone sending the same bytes (portSendChar, nothing drawn), in the same run; and how often
// the machine read the host clock for every byte sent.
//
// What bounds it: every byte goes through the interrupt-driven UART driver the door is built
// on (its ring, the UART's registers, an interrupt a byte), which costs far more a byte than
// cat's one write of many kilobytes; that driver alone is the floor of the door's time. The
// goal is that drawing the screen (the local ANSI interpreter, the video memory, the reads of
// the file) costs no more than the driver itself: displayFile at least half the driver's
// throughput. It exits with 1 when it misses.
//
// Usage: photo_bench [MEBIBYTES]   (default 1)
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/cat_baseline.h"
#include "door/control/startup.h"
#include "door/door.h"
#include "door/io/display_file.h"
#include "door/serial/port.h"
#include "host/host_clock.h"
#include "host/lines/fd_line.h"
#include "tests/host/lines/line_test_support.h"
#include "tests/support/caller_port.h"

namespace {

using bench::drain;
using bench::now;

// The host clock, counting its reads.
class CountingClock : public host::HostClock {
public:
    uint64_t nowUs() override
    {
        ++reads;
        return host::HostClock::nowUs();
    }
    uint64_t reads = 0;
};

// Colourful lines of CP437 blocks, as a photo's ANSI art is.
std::string ansiScreen(size_t bytes)
{
    std::string text;
    const char blocks[] = {'\xDB', '\xB2', '\xB1', '\xB0', ' '};
    for (unsigned line = 0; text.size() < bytes; ++line) {
        text += "\x1b[" + std::to_string(1 + line % 24) + ";1H";
        for (unsigned column = 0; column < 79; ++column) {
            if (column % 8 == 0) text += "\x1b[1;" + std::to_string(30 + (line + column) % 8) + ";4" + std::to_string(column % 8) + "m";
            text += blocks[(line + column) % 5];
        }
    }
    text.resize(bytes);
    return text;
}

constexpr double GOAL_SHARE_OF_DRIVER = 0.5;

// The screen sent by the door to a caller on a loopback TCP socket: drawn as /photo draws it,
// or its bytes given to the serial driver alone.
double throughDoor(const std::string& directory, const std::string& screen, bool drawn, size_t& received,
                   double& readsPerByte)
{
    line_test::Pair sockets = line_test::tcpPair();
    std::thread reader = drain(sockets.peer.get(), received);
    double seconds = 0;
    {
        host::FdLine line({.inFd = sockets.line.get(), .outFd = sockets.line.get()}, {});
        CountingClock clock;
        pc::Pc machine(clock);
        machine.setDrive('C', directory);
        machine.setCurrentDirectory(directory);
        Door door(machine);
        installControlHooks(door);
        machine.attachLine(1, &line);
        openCallerPort(door, 115200);
        clock.reads = 0;
        const double start = now();
        if (drawn) {
            displayFile(door, "PHOTO.ANS");
        } else {
            for (char byte : screen) portSendChar(door, static_cast<uint8_t>(byte));
        }
        portDrainOutput(door);
        line.drain();
        seconds = now() - start;
        readsPerByte = static_cast<double>(clock.reads) / static_cast<double>(screen.size());
        portClose(door, 1);
    }
    shutdown(sockets.line.get(), SHUT_WR);
    reader.join();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    const std::string screen = ansiScreen(mebibytes << 20);
    char pattern[] = "/tmp/photo_bench_XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string path = directory + "/PHOTO.ANS";
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || write(file, screen.data(), screen.size()) != static_cast<ssize_t>(screen.size())) {
        std::perror("temporary file");
        return 1;
    }
    close(file);

    size_t catReceived = 0;
    size_t driverReceived = 0;
    size_t doorReceived = 0;
    double driverReads = 0;
    double readsPerByte = 0;
    const double cat = bench::throughCat(path, catReceived).seconds;
    const double driver = throughDoor(directory, screen, false, driverReceived, driverReads);
    const double door = throughDoor(directory, screen, true, doorReceived, readsPerByte);
    unlink(path.c_str());
    rmdir(directory.c_str());

    const double bytes = static_cast<double>(screen.size());
    std::printf("%zu MiB ANSI screen to a loopback TCP socket\n", mebibytes);
    std::printf("cat                %8.4f s %10.1f MB/s   (%zu bytes arrived)\n", cat, bytes / cat / 1e6, catReceived);
    std::printf("serial driver      %8.4f s %10.1f MB/s   (%zu bytes arrived; %.1f%% of cat)\n", driver,
                bytes / driver / 1e6, driverReceived, 100.0 * cat / driver);
    std::printf("displayFile        %8.4f s %10.1f MB/s   (%zu bytes arrived; %.1f%% of cat)\n", door, bytes / door / 1e6,
                doorReceived, 100.0 * cat / door);
    std::printf("displayFile has %.0f%% of the serial driver's throughput (goal: at least %.0f%%)\n",
                100.0 * driver / door, 100.0 * GOAL_SHARE_OF_DRIVER);
    std::printf("host clock reads per byte sent: %.3f (the driver alone: %.3f)\n", readsPerByte, driverReads);
    const bool whole = doorReceived == screen.size() && driverReceived == screen.size();
    return whole && driver / door >= GOAL_SHARE_OF_DRIVER ? 0 : 1;
}
