// How much of a core the machine costs while the door waits for keys: a Pc on the host
// clock with one line on a socket pair idles for ten seconds while its caller types a key a
// second (with nothing at all due, an idle Pc sleeps without end); the CPU time it used is
// printed as a share of one core. It must stay under 1%.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/cpu_time.h"
#include "host/lines/fd_line.h"
#include "host/host_clock.h"
#include "pc/pc.h"

int main()
{
    constexpr uint64_t RUN_US = 10'000'000;
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("socketpair");
        return 2;
    }
    host::HostClock clock;
    host::FdLine line(host::LineEnds{ends[0], ends[0], true, false, false}, host::LineOptions{});
    pc::Pc pc(clock);
    pc.attachLine(1, &line);

    std::thread caller([&] {
        for (uint64_t sent = 0; sent < RUN_US / 1'000'000 + 1; ++sent) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (write(ends[1], "x", 1) != 1) return;
        }
    });
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const uint64_t start = clock.nowUs();
    uint64_t passes = 0;
    while (clock.nowUs() - start < RUN_US) {
        pc.idle();
        ++passes;
    }
    const double wallSeconds = static_cast<double>(clock.nowUs() - start) / 1e6;
    const double share = 100.0 * (cpuSeconds(RUSAGE_SELF) - cpuBefore) / wallSeconds;
    std::printf("idle: %.2f s, %llu passes, CPU %.3f%% of one core (limit 1%%)\n", wallSeconds,
                static_cast<unsigned long long>(passes), share);
    caller.join();
    close(ends[1]);
    return share < 1.0 ? 0 : 1;
}
