// Bytes per second and CPU time per byte through portSendChar (port layer, UART driver and
// its interrupts, the emulated UART, a raw or telnet line) into a loopback TCP socket, beside
// `cat` of the same file into the same kind of socket, in the same run.
//
// Usage: line_throughput_bench [MEBIBYTES]   (default 8)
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
#include "host/lines/fd_line.h"
#include "host/host_clock.h"
#include "door/serial/port.h"
#include "tests/host/lines/line_test_support.h"
#include "tests/support/caller_port.h"

namespace {

using bench::drain;
using bench::Measure;
using bench::now;
using bench::throughCat;

Measure throughPort(const std::string& bytes, bool telnet, size_t& received)
{
    line_test::Pair sockets = line_test::tcpPair();
    std::thread reader = drain(sockets.peer.get(), received);
    Measure measure;
    {
        host::FdLine line({.inFd = sockets.line.get(), .outFd = sockets.line.get()}, {.telnet = telnet});
        host::HostClock clock;
        pc::Pc machine(clock);
        Door door(machine);
        installControlHooks(door);
        machine.attachLine(1, &line);
        openCallerPort(door, 115200);

        const double start = now(CLOCK_MONOTONIC);
        const double cpuStart = now(CLOCK_THREAD_CPUTIME_ID);
        for (char byte : bytes) portSendChar(door, static_cast<uint8_t>(byte));
        portDrainOutput(door);
        line.drain();
        measure.cpuSeconds = now(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        measure.seconds = now(CLOCK_MONOTONIC) - start;
        portClose(door, 1);
    }
    shutdown(sockets.line.get(), SHUT_WR);
    reader.join();
    return measure;
}

void report(const char* name, const Measure& measure, size_t bytes, size_t received)
{
    std::printf("%-24s %10.1f MB/s %10.1f ns CPU/byte   (%zu of %zu bytes arrived)\n", name,
                static_cast<double>(bytes) / measure.seconds / 1e6, measure.cpuSeconds * 1e9 / static_cast<double>(bytes),
                received, bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    std::string bytes(mebibytes << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 255);  // no FFh: same size on telnet

    char path[] = "/tmp/line_throughput_XXXXXX";
    int file = mkstemp(path);
    if (file < 0 || write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror("temporary file");
        return 1;
    }
    close(file);

    size_t catReceived = 0;
    size_t rawReceived = 0;
    size_t telnetReceived = 0;
    const Measure cat = throughCat(path, catReceived);
    const Measure raw = throughPort(bytes, false, rawReceived);
    const Measure telnet = throughPort(bytes, true, telnetReceived);
    unlink(path);

    std::printf("%zu MiB to a loopback TCP socket\n", mebibytes);
    report("cat", cat, bytes.size(), catReceived);
    report("portSendChar, raw", raw, bytes.size(), rawReceived);
    report("portSendChar, telnet", telnet, bytes.size(), telnetReceived - 15);  // less the opening
    std::printf("portSendChar (raw) takes %.1fx the time of cat and %.1fx its CPU per byte\n", raw.seconds / cat.seconds,
                raw.cpuSeconds / cat.cpuSeconds);
    return 0;
}
