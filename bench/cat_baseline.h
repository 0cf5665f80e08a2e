// What the throughput benches measure against: a loopback TCP socket drained on a thread of
// its own, and `cat` of the same file into the same kind of socket.
#pragma once

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/cpu_time.h"
#include "tests/host/lines/line_test_support.h"

extern char** environ;

namespace bench {

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
};

inline double now(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads the far end until end of file; counts what came.
inline std::thread drain(int fd, size_t& received)
{
    return std::thread([fd, &received] {
        char buffer[1 << 16];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received += static_cast<size_t>(n);
    });
}

inline Measure throughCat(const std::string& path, size_t& received)
{
    line_test::Pair sockets = line_test::tcpPair();
    std::thread reader = drain(sockets.peer.get(), received);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets.line.get(), STDOUT_FILENO);
    char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
    Measure measure;
    const double start = now();
    pid_t child = 0;
    if (posix_spawnp(&child, "cat", &actions, nullptr, argv, environ) != 0) {
        std::perror("cat");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measure.seconds = now() - start;
    measure.cpuSeconds = cpuSecondsOf(usage);
    posix_spawn_file_actions_destroy(&actions);
    shutdown(sockets.line.get(), SHUT_WR);
    reader.join();
    return measure;
}

}  // namespace bench
