// Real quendrix processes waiting for their callers, each on a socket pair with the socket
// console and no client, as a BBS runs its nodes: for the baseline binary and the binary
// under test, in the same run, side by side:
//   - poll-family system calls a second (strace -c -f -p) and CPU of one idle door, at the
//     reason prompt, during the page (beside a process that only sleeps as often as the page
//     wakes, and one that makes only the system calls of the page's steps), in the chat, the
//     sysop chat (F2), the slide show (/movie) and the wait after an upload (/upload), the
//     sysop's keys typed at an attach client that then leaves;
//   - the echo of a caller's key (p50, p99), beside a minimal C echo server;
//   - the private memory of one idle door;
//   - the end after one SIGTERM at the reason prompt;
//   - unwatched idle doors (at the reason prompt, no console attached) beside the goals: the
//     wake-ups in a minute of one door, the CPU of 100 and of 1,000 doors together, the private
//     memory of a lone door and of a door among 1,000 (whose binary and libraries the others
//     share); it exits with 1 when this build misses a goal.
// Every process it starts it also ends.
//
// Usage: idle_doors_bench BASELINE_QUENDRIX [QUENDRIX]
//   QUENDRIX is this build's door by default; the doors run on a copy of examples/.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "common/attach_protocol.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto MEASURE_TIME = std::chrono::seconds(10);
constexpr auto PAGE_MEASURE_TIME = std::chrono::seconds(6);
constexpr auto STARTUP_TIME = std::chrono::milliseconds(2500);  // past the RIP question
constexpr auto KEY_GAP = std::chrono::milliseconds(30);
constexpr uint16_t F2 = 0x3C00;  // the sysop chat's hot key
constexpr auto PAGE_STEP = std::chrono::milliseconds(100);  // each of the page's two sleeps a step

struct Door {
    pid_t pid = -1;
    int caller = -1;  // the bench's end of the caller's socket pair
};

fs::path consoleOf(const fs::path& directory, int number) { return directory / ("node" + std::to_string(number) + ".sock"); }

Door startDoor(const std::string& binary, const fs::path& directory, int number)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("socketpair");
        std::exit(2);
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], 3);
        if (chdir(directory.c_str()) != 0) _exit(127);
        setenv("QUENDRIX_COM1", "fd:3", 1);
        setenv("QUENDRIX_DRIVE_C", directory.c_str(), 1);
        setenv("QUENDRIX_CONSOLE", ("socket:" + consoleOf(directory, number).string()).c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setsid();  // no controlling terminal, as a BBS started in the background
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    return Door{pid, ends[0]};
}

// Reads what the door sent so far, waiting up to timeoutMs for the first byte.
std::string readCaller(const Door& door, int timeoutMs)
{
    std::string text;
    pollfd ready{door.caller, POLLIN, 0};
    while (poll(&ready, 1, text.empty() ? timeoutMs : 0) > 0) {
        char buffer[4096];
        ssize_t n = read(door.caller, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

void endDoors(std::vector<Door>& doors)
{
    for (const Door& door : doors) kill(door.pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (Door& door : doors) {
        while (waitpid(door.pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(door.pid, SIGKILL);
                waitpid(door.pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(door.caller);
    }
    doors.clear();
}

// Percent of one core that the doors used together over MEASURE_TIME.
double cpuPercent(const std::vector<Door>& doors)
{
    long long before = 0, after = 0;
    for (const Door& door : doors) before += cpuNs(door.pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(MEASURE_TIME);
    for (const Door& door : doors) after += cpuNs(door.pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * static_cast<double>(after - before) / 1e9 / seconds;
}

// Poll-family calls a second of each door, counted by strace -c over the time, all at once.
std::vector<double> pollCallsPerSecond(const std::vector<Door>& doors, std::chrono::seconds time = MEASURE_TIME)
{
    std::vector<pid_t> tracers;
    std::vector<std::string> outputs;
    const int seconds = static_cast<int>(time.count());
    for (const Door& door : doors) {
        outputs.push_back("/tmp/idle_doors_strace." + std::to_string(door.pid));
        pid_t tracer = fork();
        if (tracer == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::string pid = std::to_string(door.pid);
            std::string limit = std::to_string(seconds);
            execlp("timeout", "timeout", "-s", "INT", limit.c_str(), "strace", "-c", "-f", "-o", outputs.back().c_str(), "-p",
                   pid.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        tracers.push_back(tracer);
    }
    for (pid_t tracer : tracers) waitpid(tracer, nullptr, 0);
    std::vector<double> rates;
    for (const std::string& output : outputs) {
        std::ifstream summary(output);
        long calls = 0;
        for (std::string line; std::getline(summary, line);) {
            std::istringstream words(line);
            std::vector<std::string> columns;
            for (std::string word; words >> word;) columns.push_back(word);
            if (columns.size() < 5) continue;
            const std::string& name = columns.back();
            if (name == "poll" || name == "ppoll" || name == "select" || name == "pselect6" || name == "epoll_wait" ||
                name == "epoll_pwait")
                calls += std::atol(columns[3].c_str());
        }
        unlink(output.c_str());
        rates.push_back(static_cast<double>(calls) / seconds);
    }
    return rates;
}

// Private memory of a process in KiB.
long privateKib(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long total = 0;
    for (std::string line; std::getline(rollup, line);) {
        if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) total += std::atol(line.c_str() + 14);
    }
    return total;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Types a key and a Backspace by turns at the reason prompt; the time to the first byte of
// each echo, in milliseconds.
std::vector<double> echoTimes(int fd, int samples)
{
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const char key = i % 2 == 0 ? 'k' : '\b';
        const auto sent = Clock::now();
        if (write(fd, &key, 1) != 1) break;
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) break;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        char buffer[64];
        while (poll(&ready, 1, 0) > 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
    }
    return times;
}

// The smallest echo server there is: poll, read, write.
std::vector<double> minimalEchoTimes(int samples)
{
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    std::thread server([fd = ends[1]] {
        char buffer[64];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, -1);
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            if (write(fd, buffer, static_cast<size_t>(n)) != n) break;
        }
    });
    std::vector<double> times = echoTimes(ends[0], samples);
    shutdown(ends[0], SHUT_RDWR);
    server.join();
    close(ends[0]);
    close(ends[1]);
    return times;
}

// Milliseconds from one SIGTERM to the end of the process.
double endAfterSigterm(Door& door)
{
    const auto sent = Clock::now();
    kill(door.pid, SIGTERM);
    while (waitpid(door.pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() - sent > std::chrono::seconds(3)) {
            kill(door.pid, SIGKILL);
            waitpid(door.pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(door.caller);
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

// The sysop at an attach client: types into a door's socket console, reading what the door
// draws meanwhile, and leaves when it goes out of scope.
class Sysop {
public:
    explicit Sysop(const fs::path& socketPath) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::perror("attach");
        waitReading(std::chrono::milliseconds(200));
    }
    ~Sysop() { close(fd_); }
    Sysop(const Sysop&) = delete;
    Sysop& operator=(const Sysop&) = delete;

    void press(uint16_t code)
    {
        std::string message;
        host::appendMessage(message, host::AttachMessageType::Key, host::encodeKey(code));
        if (send(fd_, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) std::perror("key");
        waitReading(KEY_GAP);
    }
    void type(std::string_view keys)
    {
        for (char key : keys) press(static_cast<uint8_t>(key));
    }
    // Waits, reading the frames, so the door never holds one for a client that does not read.
    void waitReading(std::chrono::milliseconds time)
    {
        const auto until = Clock::now() + time;
        while (Clock::now() < until) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            char buffer[65536];
            if (read(fd_, buffer, sizeof buffer) <= 0) return;
        }
    }

private:
    int fd_;
};

// The waits of a door whose sysop has answered; each is reached from the reason prompt.
enum class Wait : uint8_t { Chat, SysopChat, SlideShow, AfterUpload };
constexpr std::array<Wait, 4> WAITS{Wait::Chat, Wait::SysopChat, Wait::SlideShow, Wait::AfterUpload};

const char* waitName(Wait wait)
{
    switch (wait) {
    case Wait::Chat: return "chat";
    case Wait::SysopChat: return "sysop chat";
    case Wait::SlideShow: return "slide show";
    case Wait::AfterUpload: return "after an upload";
    }
    return "";
}

void enterWait(const Door& door, const fs::path& console, Wait wait)
{
    Sysop sysop(console);
    if (wait == Wait::SysopChat) {
        sysop.press(F2);
    } else {
        if (write(door.caller, "bench\r", 6) != 6) std::perror("reason");
        sysop.waitReading(std::chrono::milliseconds(500));
        sysop.type("x\r");  // answers the page, then a new line for a command
        if (wait == Wait::SlideShow) sysop.type("/movie\r");
        if (wait == Wait::AfterUpload) {
            sysop.type("/upload\r");
            sysop.waitReading(std::chrono::milliseconds(300));
            sysop.type("F.ZIP\r");
        }
    }
    sysop.waitReading(std::chrono::milliseconds(500));
}

// CPU of each door over the same seconds, then their poll-family calls over as many more
// (strace slows what it traces).
void measureTogether(const std::vector<Door>& doors, std::vector<double>& cpu, std::vector<double>& polls,
                     std::chrono::seconds time)
{
    std::vector<long long> before;
    for (const Door& door : doors) before.push_back(cpuNs(door.pid));
    const auto start = Clock::now();
    std::this_thread::sleep_for(time);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu.clear();
    for (size_t i = 0; i < doors.size(); ++i) {
        cpu.push_back(100.0 * static_cast<double>(cpuNs(doors[i].pid) - before[i]) / 1e9 / seconds);
    }
    polls = pollCallsPerSecond(doors, time);
}

struct WaitFigures {
    double polls = 0, cpu = 0;
};

// One wait of the two binaries' doors side by side.
std::vector<WaitFigures> measureWait(const std::vector<std::string>& binaries, const fs::path& directory, Wait wait)
{
    std::vector<Door> doors;
    for (size_t i = 0; i < binaries.size(); ++i) doors.push_back(startDoor(binaries[i], directory, static_cast<int>(i)));
    std::this_thread::sleep_for(STARTUP_TIME);
    for (size_t i = 0; i < doors.size(); ++i) {
        readCaller(doors[i], 1000);
        enterWait(doors[i], consoleOf(directory, static_cast<int>(i)), wait);
        readCaller(doors[i], 0);
    }
    std::vector<double> cpu, polls;
    measureTogether(doors, cpu, polls, PAGE_MEASURE_TIME);
    endDoors(doors);
    std::vector<WaitFigures> figures;
    for (size_t i = 0; i < cpu.size(); ++i) figures.push_back({polls[i], cpu[i]});
    return figures;
}

// The floors of the page's CPU on this machine, each a process that wakes as often as the
// page does: one that only sleeps, and one that makes the calls of one page step and nothing
// else: a ppoll() of a line, a console's epoll set and a signal pipe, then a send of the
// step's bytes (16 and 8 in turn, as the light and the character ahead of it).
enum class Floor : uint8_t { Sleeps, PageCalls };

[[noreturn]] void runFloor(Floor floor)
{
    if (floor == Floor::Sleeps) {
        for (;;) std::this_thread::sleep_for(PAGE_STEP);
    }
    int line[2], wake[2], quiet[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0 || pipe(wake) != 0 || pipe(quiet) != 0) _exit(2);
    const int console = epoll_create1(0);
    epoll_event watched{};
    watched.events = EPOLLIN;
    epoll_ctl(console, EPOLL_CTL_ADD, quiet[0], &watched);
    const timespec step{0, std::chrono::nanoseconds(PAGE_STEP).count()};
    const char bytes[16] = {};
    for (size_t steps = 0;; ++steps) {
        pollfd fds[3] = {{line[0], POLLIN, 0}, {console, POLLIN, 0}, {wake[0], POLLIN, 0}};
        ppoll(fds, 3, &step, nullptr);
        if (send(line[0], bytes, steps % 2 == 0 ? 16 : 8, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            char taken[65536];
            while (recv(line[1], taken, sizeof taken, MSG_DONTWAIT) > 0) {}
        }
    }
}

double floorCpu(Floor floor, std::chrono::seconds time)
{
    pid_t pid = fork();
    if (pid == 0) runFloor(floor);
    const long long before = cpuNs(pid);
    std::this_thread::sleep_for(time);
    const double percent = 100.0 * static_cast<double>(cpuNs(pid) - before) / 1e9 / std::chrono::duration<double>(time).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return percent;
}

struct OneDoor {
    double promptPolls = 0, promptCpu = 0, pagePolls = 0, pageCpu = 0, echoP50 = 0, echoP99 = 0, endMs = 0;
    double sleeperCpu = 0, pageCallsCpu = 0;  // the floors beside the page, the same for both
    long privateKib = 0;
};

// The two binaries' doors side by side, so both see the same machine.
std::vector<OneDoor> measureOneDoor(const std::vector<std::string>& binaries, const fs::path& directory)
{
    std::vector<Door> doors;
    for (size_t i = 0; i < binaries.size(); ++i) doors.push_back(startDoor(binaries[i], directory, static_cast<int>(i)));
    std::this_thread::sleep_for(STARTUP_TIME);
    for (const Door& door : doors) readCaller(door, 1000);
    std::vector<OneDoor> results(doors.size());
    for (size_t i = 0; i < doors.size(); ++i) results[i].privateKib = privateKib(doors[i].pid);
    for (size_t i = 0; i < doors.size(); ++i) results[i].promptCpu = cpuPercent({doors[i]});
    std::vector<double> polls = pollCallsPerSecond(doors);
    for (size_t i = 0; i < doors.size(); ++i) {
        results[i].promptPolls = polls[i];
        std::vector<double> echoes = echoTimes(doors[i].caller, 1000);
        results[i].echoP50 = percentile(echoes, 0.5);
        results[i].echoP99 = percentile(echoes, 0.99);
    }
    for (size_t i = 0; i < doors.size(); ++i) results[i].endMs = endAfterSigterm(doors[i]);
    doors.clear();

    // The page: a reason, then the light runs for about fifteen seconds.
    for (size_t i = 0; i < binaries.size(); ++i) doors.push_back(startDoor(binaries[i], directory, static_cast<int>(i)));
    std::this_thread::sleep_for(STARTUP_TIME);
    for (const Door& door : doors) {
        readCaller(door, 1000);
        if (write(door.caller, "bench\r", 6) != 6) std::perror("reason");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Both doors page at once, so the CPU of each is measured over the same seconds. The
    // page lasts about fifteen seconds: the CPU over the first half, the calls over the second.
    std::vector<double> cpu;
    std::thread sleeps([&results] { results[0].sleeperCpu = floorCpu(Floor::Sleeps, PAGE_MEASURE_TIME); });
    std::thread calls([&results] { results[0].pageCallsCpu = floorCpu(Floor::PageCalls, PAGE_MEASURE_TIME); });
    measureTogether(doors, cpu, polls, PAGE_MEASURE_TIME);
    sleeps.join();
    calls.join();
    for (size_t i = 0; i < doors.size(); ++i) {
        results[i].pageCpu = cpu[i];
        results[i].pagePolls = polls[i];
    }
    endDoors(doors);
    return results;
}

// The goals of unwatched idle doors.
constexpr double WAKEUPS_A_MINUTE_GOAL = 1;       // its time limit's minute
constexpr double THOUSAND_DOORS_CPU_GOAL = 1.0;   // percent of one core, 1,000 doors in all
constexpr long PRIVATE_KIB_GOAL = 768;
constexpr auto WAKEUP_MEASURE_TIME = std::chrono::seconds(60);

struct ManyDoors {
    double cpu = 0;        // percent of one core, all together
    long privateKib = 0;   // the mean of a door among them
};

// As many unwatched doors of each binary at once, over a whole minute: each wakes at its own
// second of the minute, so a shorter time would see only some of them wake.
std::vector<ManyDoors> manyDoors(const std::vector<std::string>& binaries, const fs::path& directory, int count)
{
    std::vector<std::vector<Door>> doors(binaries.size());
    for (int i = 0; i < count; ++i) {
        for (size_t b = 0; b < binaries.size(); ++b) {
            doors[b].push_back(startDoor(binaries[b], directory, 2000 + static_cast<int>(b) * count + i));
        }
    }
    std::this_thread::sleep_for(STARTUP_TIME + std::chrono::milliseconds(10 * count));
    std::vector<long long> before(binaries.size());
    for (size_t b = 0; b < binaries.size(); ++b) {
        for (const Door& door : doors[b]) before[b] += cpuNs(door.pid);
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(WAKEUP_MEASURE_TIME);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<ManyDoors> figures(binaries.size());
    for (size_t b = 0; b < binaries.size(); ++b) {
        long long after = 0;
        long total = 0;
        for (const Door& door : doors[b]) {
            after += cpuNs(door.pid);
            total += privateKib(door.pid);
        }
        figures[b].cpu = 100.0 * static_cast<double>(after - before[b]) / 1e9 / seconds;
        figures[b].privateKib = count > 0 ? total / count : 0;
        endDoors(doors[b]);
    }
    return figures;
}

// The wake-ups of one unwatched idle door of each binary over a minute, side by side.
std::vector<double> wakeupsAMinute(const std::vector<std::string>& binaries, const fs::path& directory)
{
    std::vector<Door> doors;
    for (size_t i = 0; i < binaries.size(); ++i) doors.push_back(startDoor(binaries[i], directory, static_cast<int>(i)));
    std::this_thread::sleep_for(STARTUP_TIME);
    for (const Door& door : doors) readCaller(door, 1000);
    std::vector<double> rates = pollCallsPerSecond(doors, WAKEUP_MEASURE_TIME);
    for (double& rate : rates) rate *= 60;
    endDoors(doors);
    return rates;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BASELINE_QUENDRIX [QUENDRIX [DOORS [BASELINE_DOORS]]]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> binaries{fs::absolute(argv[1]).string(),
                                            fs::absolute(argc > 2 ? argv[2] : QUENDRIX_BINARY).string()};
    signal(SIGPIPE, SIG_IGN);
    // A caller's socket a door: 1,000 doors want more descriptors than the usual soft limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    char pattern[] = "/tmp/idle_doors_XXXXXX";
    const fs::path directory = mkdtemp(pattern);
    fs::copy(QUENDRIX_EXAMPLES, directory, fs::copy_options::recursive);

    std::printf("load average at start: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    // The upload program of the waits: one that has sent its file at once.
    std::ofstream(directory / "quendrix-sz") << "#!/bin/sh\nexit 0\n";
    const std::vector<OneDoor> one = measureOneDoor(binaries, directory);
    std::vector<std::vector<WaitFigures>> waits;
    for (Wait wait : WAITS) waits.push_back(measureWait(binaries, directory, wait));
    std::vector<double> minimal = minimalEchoTimes(1000);
    const std::vector<double> wakeups = wakeupsAMinute(binaries, directory);
    std::vector<std::vector<ManyDoors>> many;  // 100, then 1,000 doors; baseline, this build
    for (int count : {100, 1000}) many.push_back(manyDoors(binaries, directory, count));
    fs::remove_all(directory);

    const OneDoor& b = one[0];
    const OneDoor& n = one[1];
    std::printf("%-46s %12s %12s\n", "", "baseline", "this build");
    std::printf("%-46s %12.1f %12.1f\n", "reason prompt: poll-family calls a second", b.promptPolls, n.promptPolls);
    std::printf("%-46s %11.3f%% %11.3f%%\n", "reason prompt: CPU of one core", b.promptCpu, n.promptCpu);
    std::printf("%-46s %12.1f %12.1f\n", "page: poll-family calls a second", b.pagePolls, n.pagePolls);
    std::printf("%-46s %11.3f%% %11.3f%%   (a process that only sleeps as often %.3f%%; one that makes only "
                "the calls of its steps %.3f%%)\n",
                "page: CPU of one core", b.pageCpu, n.pageCpu, b.sleeperCpu, b.pageCallsCpu);
    for (size_t i = 0; i < WAITS.size(); ++i) {
        const std::string name = waitName(WAITS[i]);
        std::printf("%-46s %12.1f %12.1f\n", (name + ": poll-family calls a second").c_str(), waits[i][0].polls,
                    waits[i][1].polls);
        std::printf("%-46s %11.3f%% %11.3f%%\n", (name + ": CPU of one core").c_str(), waits[i][0].cpu, waits[i][1].cpu);
    }
    std::printf("%-46s %12.3f %12.3f   (minimal C echo server %.3f)\n", "key echo p50, ms", b.echoP50, n.echoP50,
                percentile(minimal, 0.5));
    std::printf("%-46s %12.3f %12.3f   (minimal C echo server %.3f)\n", "key echo p99, ms", b.echoP99, n.echoP99,
                percentile(minimal, 0.99));
    std::printf("%-46s %12.2f %12.2f\n", "private memory of one idle door, MiB", static_cast<double>(b.privateKib) / 1024,
                static_cast<double>(n.privateKib) / 1024);
    std::printf("%-46s %12.1f %12.1f\n", "end after one SIGTERM at the prompt, ms", b.endMs, n.endMs);

    std::printf("\nunwatched idle doors (reason prompt, no console attached)\n");
    std::printf("%-46s %12s %12s %12s\n", "", "baseline", "this build", "goal");
    std::printf("%-46s %12.1f %12.1f %12s\n", "wake-ups of one door in a minute", wakeups[0], wakeups[1], "<= 1");
    std::printf("%-46s %11.3f%% %11.3f%% %11s%%\n", "100 doors: CPU of one core in all", many[0][0].cpu, many[0][1].cpu,
                "(0.1)");
    std::printf("%-46s %11.3f%% %11.3f%% %11s%%\n", "1,000 doors: CPU of one core in all", many[1][0].cpu, many[1][1].cpu,
                "< 1");
    std::printf("%-46s %12ld %12ld %12s\n", "private memory of a lone door, KiB", b.privateKib, n.privateKib, "<= 768");
    std::printf("%-46s %12ld %12ld\n", "private memory of a door among 1,000, KiB", many[1][0].privateKib,
                many[1][1].privateKib);
    const bool good = wakeups[1] <= WAKEUPS_A_MINUTE_GOAL && many[1][1].cpu < THOUSAND_DOORS_CPU_GOAL &&
                      n.privateKib <= PRIVATE_KIB_GOAL;
    if (!good) std::printf("this build misses a goal\n");
    return good ? 0 : 1;
}
