// CPU time as every bench counts it: user and system time together.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <fstream>
#include <string>

inline double cpuSecondsOf(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// who: RUSAGE_SELF for the whole process, RUSAGE_THREAD for the calling thread.
inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return cpuSecondsOf(usage);
}

// Nanoseconds another process has run on a CPU so far (the scheduler's own count, finer than
// the clock ticks of /proc/PID/stat).
inline long long cpuNs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    stat >> ns;
    return ns;
}
