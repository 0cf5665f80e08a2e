// A 1 MiB ANSI screen drawn as /photo draws it (displayFile: the caller's line and the local
// screen through the local ANSI interpreter) to a caller on a loopback TCP socket, beside
// `cat` of the same file into the same kind of socket, in the same run; and how often the
// machine read the host clock for every byte sent.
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

double throughDoor(const std::string& directory, size_t& received, double& readsPerByte, size_t bytes)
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
        machine.attachLine(1, &line);
        openCallerPort(door, 115200);
        clock.reads = 0;
        const double start = now();
        displayFile(door, "PHOTO.ANS");
        portDrainOutput(door);
        line.drain();
        seconds = now() - start;
        readsPerByte = static_cast<double>(clock.reads) / static_cast<double>(bytes);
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
    size_t doorReceived = 0;
    double readsPerByte = 0;
    const double cat = bench::throughCat(path, catReceived).seconds;
    const double door = throughDoor(directory, doorReceived, readsPerByte, screen.size());
    unlink(path.c_str());
    rmdir(directory.c_str());

    const double bytes = static_cast<double>(screen.size());
    std::printf("%zu MiB ANSI screen to a loopback TCP socket\n", mebibytes);
    std::printf("cat                %8.4f s %10.1f MB/s   (%zu bytes arrived)\n", cat, bytes / cat / 1e6, catReceived);
    std::printf("displayFile        %8.4f s %10.1f MB/s   (%zu bytes arrived)\n", door, bytes / door / 1e6, doorReceived);
    std::printf("displayFile has %.1f%% of cat's throughput (goal: at least 10%%)\n", 100.0 * cat / door);
    std::printf("host clock reads per byte sent: %.3f\n", readsPerByte);
    return 0;
}
