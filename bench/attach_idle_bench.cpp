// How much of a core a door on the socket console costs while it waits for keys: a Pc on
// the host clock with a line on a socket pair and the socket console as its view idles for
// ten seconds with no client attached (must stay under 1% of a core), then five seconds
// with an idle client attached (printed for comparison).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench/cpu_time.h"
#include "host/lines/fd_line.h"
#include "host/host_clock.h"
#include "host/console/socket_console.h"
#include "pc/pc.h"

namespace {

// Idles the machine for runUs and returns the share of one core it used, in percent.
double idleShare(pc::Pc& pc, host::HostClock& clock, uint64_t runUs)
{
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const uint64_t start = clock.nowUs();
    while (clock.nowUs() - start < runUs) pc.idle();
    const double wallSeconds = static_cast<double>(clock.nowUs() - start) / 1e6;
    return 100.0 * (cpuSeconds(RUSAGE_SELF) - cpuBefore) / wallSeconds;
}

}  // namespace

int main()
{
    int ends[2] = {-1, -1};
    char directory[] = "/tmp/quendrix-attach-bench-XXXXXX";
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || mkdtemp(directory) == nullptr) {
        std::perror("setup");
        return 2;
    }
    const std::string path = std::string(directory) + "/bench.sock";
    std::string error;
    std::unique_ptr<host::SocketConsole> console = host::SocketConsole::open(path, error);
    if (!console) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    host::HostClock clock;
    host::FdLine line(host::LineEnds{ends[0], ends[0], true, false, false}, host::LineOptions{});
    pc::Pc pc(clock);
    pc.attachLine(1, &line);
    pc.attachView(console.get());

    const double alone = idleShare(pc, clock, 10'000'000);
    std::printf("socket console, no client: CPU %.3f%% of one core (limit 1%%)\n", alone);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 || connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 2;
    }
    const double watched = idleShare(pc, clock, 5'000'000);
    std::printf("socket console, an idle client attached: CPU %.3f%% of one core\n", watched);

    close(client);
    console.reset();
    close(ends[1]);
    std::filesystem::remove_all(directory);
    return alone < 1.0 ? 0 : 1;
}
