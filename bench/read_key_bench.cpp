// A door waiting in readKey with a caller on a socket line (fd:N) for ten seconds: the CPU
// the waiting door uses, as a share of one core (it must stay under 1%), and how long the
// echo of a caller's key takes to come back. The caller is a thread on the socket's far end
// that types a key every 250 ms and times its echo.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "door/control/startup.h"
#include "door/door.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "host/host_clock.h"
#include "host/lines/line_config.h"
#include "pc/pc.h"
#include "tests/support/caller_port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto RUN_TIME = std::chrono::seconds(10);
constexpr auto KEY_INTERVAL = std::chrono::milliseconds(250);
constexpr char QUIT_KEY = 'q';
constexpr double CPU_LIMIT_PERCENT = 1.0;
constexpr double ECHO_LIMIT_MS = 50.0;  // "at once": well inside one idle slice and a service

// Types a key now and then and waits for its echo; the echo times in milliseconds.
std::vector<double> playCaller(int fd)
{
    std::vector<double> echoMs;
    const auto end = Clock::now() + RUN_TIME;
    while (Clock::now() + KEY_INTERVAL < end) {
        std::this_thread::sleep_for(KEY_INTERVAL);
        const char key = 'k';
        const auto sentAt = Clock::now();
        if (write(fd, &key, 1) != 1) break;
        char echo = 0;
        if (read(fd, &echo, 1) != 1 || echo != key) break;
        echoMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
    }
    std::this_thread::sleep_until(end);
    const char quit = QUIT_KEY;
    if (write(fd, &quit, 1) != 1) std::perror("write");
    return echoMs;
}

}  // namespace

int main()
{
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("socketpair");
        return 2;
    }
    std::string error;
    std::unique_ptr<pc::Line> line = host::openLine("fd:" + std::to_string(ends[0]), error, "COM1");
    if (!line) {
        std::fprintf(stderr, "fd:%d: %s\n", ends[0], error.c_str());
        return 2;
    }

    host::HostClock clock;
    pc::Pc machine(clock);
    machine.attachLine(1, line.get());
    Door door(machine);
    openCallerPort(door, 38400);
    door.environment.multitasker = 6;  // DOS 5 or later: idle time goes to INT 28h
    noteStartTime(door);
    door.caller.timeLimit = 120;

    std::vector<double> echoMs;
    std::thread caller([&] { echoMs = playCaller(ends[1]); });

    const double cpuBefore = cpuSeconds(RUSAGE_THREAD);
    const auto start = Clock::now();
    int keys = 0;
    try {
        for (uint8_t key = readKey(door); key != QUIT_KEY; key = readKey(door)) {
            writeText(door, std::string(1, static_cast<char>(key)));
            ++keys;
        }
    } catch (const pc::ProgramEnd& end) {
        std::fprintf(stderr, "the door ended with %d\n", end.code);
    }
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuPercent = 100.0 * (cpuSeconds(RUSAGE_THREAD) - cpuBefore) / wallSeconds;
    caller.join();
    close(ends[1]);

    double worstMs = echoMs.empty() ? 0 : *std::max_element(echoMs.begin(), echoMs.end());
    double sumMs = 0;
    for (double ms : echoMs) sumMs += ms;
    std::printf("readKey: %.2f s waiting, %d keys echoed, CPU %.3f%% of one core (limit %.0f%%)\n", wallSeconds, keys,
                cpuPercent, CPU_LIMIT_PERCENT);
    std::printf("echo of a key: mean %.3f ms, worst %.3f ms (limit %.0f ms)\n",
                echoMs.empty() ? 0 : sumMs / static_cast<double>(echoMs.size()), worstMs, ECHO_LIMIT_MS);
    bool good = cpuPercent < CPU_LIMIT_PERCENT && !echoMs.empty() && worstMs < ECHO_LIMIT_MS;
    return good ? 0 : 1;
}
