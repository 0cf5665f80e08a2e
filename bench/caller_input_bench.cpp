// Bytes per second and CPU time per byte from a caller on loopback TCP through a telnet line
// (telnet, the key filter, the input buffer) to the door's side, beside a plain read() loop of
// the same bytes from the same kind of socket, in the same run: plain keys, one subnegotiation
// as long as all of them, and nothing but arrow keys; and the process's peak memory.
//
// Usage: caller_input_bench [MEBIBYTES]   (default 32)
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/cat_baseline.h"
#include "host/host_clock.h"
#include "host/lines/fd_line.h"
#include "host/lines/telnet.h"
#include "tests/host/lines/line_test_support.h"

namespace {

using bench::Measure;
using bench::now;

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The caller writes the wire and hangs up; the test thread reads it as measured.
template <typename Read>
Measure measured(const std::string& wire, Read read)
{
    line_test::Pair sockets = line_test::tcpPair();
    std::thread caller([&] {
        line_test::writeAll(sockets.peer.get(), wire);
        shutdown(sockets.peer.get(), SHUT_WR);
    });
    const double start = now(CLOCK_MONOTONIC);
    const double cpuStart = now(CLOCK_THREAD_CPUTIME_ID);
    read(sockets.line);
    Measure measure;
    measure.cpuSeconds = now(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    measure.seconds = now(CLOCK_MONOTONIC) - start;
    caller.join();
    return measure;
}

Measure throughRead(const std::string& wire, size_t& taken)
{
    return measured(wire, [&](line_test::Fd& fd) {
        char buffer[4096];
        for (ssize_t count; (count = read(fd.get(), buffer, sizeof buffer)) > 0;) taken += static_cast<size_t>(count);
    });
}

// As the machine idles: sleeps on the line's handle, services it, and the door takes every byte.
Measure throughLine(const std::string& wire, size_t& taken)
{
    return measured(wire, [&](line_test::Fd& fd) {
        host::FdLine line({.inFd = fd.get(), .outFd = fd.get()}, {.telnet = true});
        while (line.carrier()) {
            pc::WaitHandle handle = line.waitHandle();
            pollfd request{handle.fd, host::pollEventsOf(handle), 0};
            poll(&request, 1, 100);
            line.service();
            for (uint8_t byte = 0; line.takeByte(byte);) ++taken;
        }
    });
}

void report(const char* name, const Measure& measure, size_t bytes, size_t taken)
{
    std::printf("%-34s %8.1f MB/s %6.1f ns CPU/byte  %9zu bytes taken, peak %ld KiB\n", name,
                static_cast<double>(bytes) / measure.seconds / 1e6, measure.cpuSeconds * 1e9 / static_cast<double>(bytes),
                taken, peakKilobytes());
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace host::telnet;
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    std::string keys(mebibytes << 20, '\0');
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<char>('a' + i % 26);
    const std::string subnegotiation = std::string{char(IAC), char(SB), char(39)} + keys + std::string{char(IAC), char(SE)};
    std::string arrows;
    while (arrows.size() < keys.size()) arrows += "\x1b[D\x1bOA";

    struct Case {
        const char* name;
        const std::string& wire;
    };
    // Measured after every wire is built: a line whose memory grew would raise the peak.
    std::printf("%zu MiB from a caller on loopback TCP; peak %ld KiB before the first\n", mebibytes, peakKilobytes());
    for (const Case& c : {Case{"keys", keys}, Case{"one subnegotiation", subnegotiation}, Case{"arrow keys", arrows}}) {
        size_t readTaken = 0;
        size_t lineTaken = 0;
        const Measure plain = throughRead(c.wire, readTaken);
        const Measure line = throughLine(c.wire, lineTaken);
        std::printf("%s\n", c.name);
        report("  read() loop (baseline)", plain, c.wire.size(), readTaken);
        report("  telnet line", line, c.wire.size(), lineTaken);
    }
    return 0;
}
