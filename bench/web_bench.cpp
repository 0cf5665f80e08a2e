// The web console's speed, with the real `quendrix web` of this build as a child:
// - a key from the browser through the server to the caller's socket, and a caller's key to the
//   browser's WebSocket, p50/p99, beside the same two ways through a plain attach client of the
//   door's socket (what `quendrix attach` does) in the same run; the door is this build's real
//   quendrix at the reason prompt, its console on a socket, echoing each key as it is typed;
// - the server idle with 100 doors' files listed and three WebSockets open: its CPU as a share
//   of one core and its wake-ups a second over 10 s;
// - a page's start (the door's .info replaced) to the WebSocket's doors message with the
//   reason;
// - with 1,000 doors listed, the server's CPU for one door's .info replaced, beside the
//   baseline's `quendrix web` when one is given: it should follow the one door, not the 1,000.
// It exits with 1 when a goal is missed.
//
// Usage: web_bench [BASELINE_QUENDRIX]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "common/attach_protocol.h"
#include "common/door_connection.h"
#include "common/door_registry.h"
#include "tests/e2e/web_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr int ROUNDS = 200;
constexpr double KEY_P99_GOAL_MS = 5.0;
constexpr double IDLE_CPU_GOAL_PERCENT = 0.1;
constexpr double IDLE_WAKEUPS_GOAL = 2.0;
constexpr double VIEWING_CPU_GOAL_PERCENT = 0.05;
constexpr double PAGE_GOAL_MS = 200.0;
constexpr int FAKE_DOORS = 100;
constexpr int IDLE_SECONDS = 10;
constexpr int MANY_DOORS = 1000;
constexpr int DOOR_EVENTS = 50;
constexpr double EVENT_CPU_GOAL_MS = 1.0;
constexpr auto DOOR_STARTUP = Millis(2500);  // past the RIP question, at the reason prompt

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Reads from the caller's end until the byte comes; false after a second.
bool callerGets(int fd, char byte)
{
    const auto deadline = Clock::now() + Millis(1000);
    while (Clock::now() < deadline) {
        pollfd one{fd, POLLIN, 0};
        if (poll(&one, 1, 1000) != 1) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && std::string_view(buffer, static_cast<size_t>(n)).find(byte) != std::string_view::npos) return true;
    }
    return false;
}

// Whether an attach message holds a frame that draws the glyph.
bool frameDraws(const std::string& message, char32_t glyph)
{
    host::AttachReader reader;
    reader.feed(message);
    host::AttachMessage attach;
    host::Frame frame;
    if (!reader.next(attach) || attach.type != host::AttachMessageType::Frame || !host::decodeFrame(attach.payload, frame)) {
        return false;
    }
    return std::any_of(frame.cells.begin(), frame.cells.end(), [&](const host::CellChange& c) { return c.look.glyph == glyph; });
}

// A plain attach client of the door's socket, as `quendrix attach` is.
struct AttachClient {
    int fd = -1;
    host::AttachReader reader;
    void send(host::AttachMessageType type, const std::string& payload = {})
    {
        std::string bytes;
        host::appendMessage(bytes, type, payload);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("attach write");
    }
    // Reads until a frame draws the glyph; false after a second.
    bool frameWith(char32_t glyph)
    {
        const auto deadline = Clock::now() + Millis(1000);
        while (Clock::now() < deadline) {
            host::AttachMessage message;
            while (reader.next(message)) {
                std::string raw;
                host::appendMessage(raw, message.type, message.payload);
                if (frameDraws(raw, glyph)) return true;
            }
            pollfd one{fd, POLLIN, 0};
            if (poll(&one, 1, 1000) != 1) continue;
            char buffer[65536];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            reader.feed(std::string_view(buffer, static_cast<size_t>(n)));
        }
        return false;
    }
};

// Waits for the WebSocket's next binary frame that draws the glyph.
bool wsFrameWith(web_client::WebSocket& ws, char32_t glyph)
{
    const auto deadline = Clock::now() + Millis(1000);
    size_t seen = ws.messages.size();
    while (Clock::now() < deadline) {
        for (; seen < ws.messages.size(); ++seen) {
            if (ws.messages[seen].binary && frameDraws(ws.messages[seen].data, glyph)) return true;
        }
        ws.next(Millis(1000));
    }
    return false;
}

std::string keyMessage(char letter)
{
    return nlohmann::json({{"type", "key"}, {"key", std::string(1, letter)}}).dump();
}

struct ProcessTimes {
    double cpuSeconds = 0;
    long long switches = 0;
};

ProcessTimes timesOf(pid_t pid)
{
    ProcessTimes times;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    times.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
            times.switches += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return times;
}

// A socket file left at path, as a door's.
void leaveSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::perror("bind");
    close(fd);
}

// Sleeping processes, each with a door's files in the directory, as so many idle doors.
std::vector<pid_t> leaveDoors(const std::string& doors, int count, int firstNode)
{
    std::vector<pid_t> sleepers;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        sleepers.push_back(pid);
        leaveSocket(host::doorSocketPath(doors, pid));
        host::writeDoorInfo(host::doorInfoPath(host::doorSocketPath(doors, pid)),
                            host::DoorInfo{static_cast<uint16_t>(firstNode + i), "Caller " + std::to_string(i),
                                           "waiting for a reason"});
    }
    return sleepers;
}

void endAll(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// `BINARY web` on a free loopback port, its runtime directory that given; its pid, its first
// line (the address) in address.
pid_t startWeb(const std::string& binary, const std::string& runtime, std::string& address)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(out[1], 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (runtime + "/state").c_str(), 1);
        execl(binary.c_str(), binary.c_str(), "web", "--listen", "127.0.0.1:0", "--web-root", (runtime + "/www").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') address += ch;
    close(out[0]);
    return server;
}

// The CPU of the binary's web console, in ms, for one door's .info replaced among many doors.
double cpuPerDoorEventMs(const std::string& binary, const std::string& runtime, const std::string& doors,
                         const std::vector<pid_t>& many)
{
    std::string address;
    const pid_t server = startWeb(binary, runtime, address);
    std::this_thread::sleep_for(Millis(1000));  // its first reading of the list
    const long long before = cpuNs(server);
    const std::string info = host::doorInfoPath(host::doorSocketPath(doors, many[0]));
    for (int i = 0; i < DOOR_EVENTS; ++i) {
        host::writeDoorInfo(info, host::DoorInfo{2, "Caller 0", i % 2 == 0 ? "paging" : "waiting for a reason",
                                                 i % 2 == 0 ? "reason " + std::to_string(i) : ""});
        std::this_thread::sleep_for(Millis(40));
    }
    std::this_thread::sleep_for(Millis(500));
    const long long after = cpuNs(server);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return static_cast<double>(after - before) / 1e6 / DOOR_EVENTS;
}

// Reads the caller's end until count spaces came (the echo of as many Backspaces); false after
// a second.
bool callerGetsSpaces(int fd, int count)
{
    const auto deadline = Clock::now() + Millis(1000);
    while (count > 0 && Clock::now() < deadline) {
        pollfd one{fd, POLLIN, 0};
        if (poll(&one, 1, 1000) != 1) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) count -= static_cast<int>(std::count(buffer, buffer + n, ' '));
    }
    return count <= 0;
}

// The two letters of a round erased again by the caller, so the reason never fills.
void eraseRound(int caller)
{
    if (write(caller, "\b\b", 2) != 2 || !callerGetsSpaces(caller, 2)) std::fprintf(stderr, "the erase got no echo\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string baseline = argc > 1 ? std::filesystem::absolute(argv[1]).string() : "";
    char runtimeName[] = "/tmp/quendrix-web-bench-XXXXXX";
    int ends[2] = {-1, -1};
    if (mkdtemp(runtimeName) == nullptr || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("setup");
        return 2;
    }
    const std::string runtime = runtimeName;
    const std::string doors = runtime + "/quendrix";
    mkdir(doors.c_str(), 0700);
    mkdir((runtime + "/www").c_str(), 0700);

    // The door: this build's quendrix on a copy of the example, its caller on a socket pair,
    // its console on a socket in the directory of doors.
    std::string error;
    const std::string doorDirectory = runtime + "/door";
    std::filesystem::copy(QUENDRIX_EXAMPLES, doorDirectory, std::filesystem::copy_options::recursive);
    const pid_t doorPid = fork();
    if (doorPid == 0) {
        // The caller's end as fd 3, open across the exec even when it is 3 already.
        if (ends[0] == 3) fcntl(3, F_SETFD, 0);
        else dup2(ends[0], 3);
        if (chdir(doorDirectory.c_str()) != 0) _exit(127);
        setenv("QUENDRIX_COM1", "fd:3", 1);
        setenv("QUENDRIX_DRIVE_C", doorDirectory.c_str(), 1);
        setenv("QUENDRIX_CONSOLE", "socket", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setsid();
        execl(QUENDRIX_BINARY, QUENDRIX_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    const int caller = ends[1];
    const std::string socketPath = host::doorSocketPath(doors, doorPid);
    std::this_thread::sleep_for(DOOR_STARTUP);
    callerGets(caller, '\0');  // what it drew so far, read and dropped

    // The attach client's two ways.
    std::vector<double> attachKeyMs, attachEchoMs;
    {
        AttachClient attach;
        attach.fd = host::connectToDoor(socketPath, error);
        if (attach.fd < 0) std::fprintf(stderr, "attach: %s\n", error.c_str());
        for (int i = 0; i < ROUNDS && attach.fd >= 0; ++i) {
            const char letter = static_cast<char>('a' + i % 16);
            auto start = Clock::now();
            attach.send(host::AttachMessageType::Key, host::encodeKey(static_cast<uint16_t>(0x1E00 | letter)));
            if (!callerGets(caller, letter)) break;
            attachKeyMs.push_back(msSince(start));
            attach.frameWith(static_cast<char32_t>(letter));  // its own echo on the screen
            const char callerKey = static_cast<char>('A' + i % 16);
            start = Clock::now();
            if (write(caller, &callerKey, 1) != 1 || !attach.frameWith(static_cast<char32_t>(callerKey))) break;
            attachEchoMs.push_back(msSince(start));
            callerGets(caller, callerKey);
            eraseRound(caller);
        }
        if (attach.fd >= 0) close(attach.fd);
    }

    // quendrix web, with 100 more doors' files beside this one.
    const std::vector<pid_t> sleepers = leaveDoors(doors, FAKE_DOORS, 2);
    std::string address;
    const pid_t server = startWeb(QUENDRIX_BINARY, runtime, address);
    const size_t portAt = address.rfind(':');
    const std::string code = web_client::pairingCode(address);
    if (portAt == std::string::npos || code.empty()) {
        std::fprintf(stderr, "quendrix web printed no pairing address\n");
        return 2;
    }
    const unsigned short port = static_cast<unsigned short>(std::stoi(address.substr(portAt + 1)));
    const std::string session = web_client::pairedSession(port, code);
    const std::string cookie;  // none: the session goes in the first message
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    // The browser's two ways.
    std::vector<double> webKeyMs, webEchoMs;
    {
        web_client::WebSocket ws(port, cookie, origin);
        ws.hello(session);
        ws.sendText(nlohmann::json({{"type", "view"}, {"pid", doorPid}}).dump());
        wsFrameWith(ws, U' ');  // the whole screen
        for (int i = 0; i < ROUNDS && !ws.refused; ++i) {
            const char letter = static_cast<char>('a' + i % 16);
            auto start = Clock::now();
            ws.sendText(keyMessage(letter));
            if (!callerGets(caller, letter)) break;
            webKeyMs.push_back(msSince(start));
            wsFrameWith(ws, static_cast<char32_t>(letter));
            const char callerKey = static_cast<char>('A' + i % 16);
            start = Clock::now();
            if (write(caller, &callerKey, 1) != 1 || !wsFrameWith(ws, static_cast<char32_t>(callerKey))) break;
            webEchoMs.push_back(msSince(start));
            callerGets(caller, callerKey);
            eraseRound(caller);
        }
    }

    // Idle: three browsers open, nothing happening.
    std::vector<std::unique_ptr<web_client::WebSocket>> browsers;
    for (int i = 0; i < 3; ++i) {
        browsers.push_back(std::make_unique<web_client::WebSocket>(port, cookie, origin));
        browsers.back()->hello(session);
        browsers.back()->pump(Millis(200));
    }
    std::this_thread::sleep_for(Millis(500));
    const ProcessTimes before = timesOf(server);
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    const ProcessTimes after = timesOf(server);
    const double idleSeconds = msSince(idleStart) / 1000;
    const double idleCpu = 100 * (after.cpuSeconds - before.cpuSeconds) / idleSeconds;
    const double wakeups = static_cast<double>(after.switches - before.switches) / idleSeconds;

    // A page's start to the doors message with its reason.
    std::vector<double> pageMs;
    web_client::WebSocket& watcher = *browsers[0];
    watcher.pump(Millis(100));
    const std::string pagingInfo = host::doorInfoPath(host::doorSocketPath(doors, sleepers[0]));
    for (int i = 0; i < 50; ++i) {
        const std::string reason = "reason " + std::to_string(i);
        const size_t seen = watcher.messages.size();
        const auto start = Clock::now();
        host::writeDoorInfo(pagingInfo, host::DoorInfo{2, "Caller 0", "paging", reason});
        bool came = false;
        for (size_t at = seen; !came && msSince(start) < 2000;) {
            if (at == watcher.messages.size() && !watcher.next(Millis(2000))) break;
            for (; at < watcher.messages.size() && !came; ++at) {
                came = !watcher.messages[at].binary && watcher.messages[at].data.find("\"" + reason + "\"") != std::string::npos;
            }
        }
        if (!came) break;
        pageMs.push_back(msSince(start));
        host::writeDoorInfo(pagingInfo, host::DoorInfo{2, "Caller 0", "in chat"});
        watcher.next(Millis(500));
    }

    std::printf("key, browser -> server -> door -> caller: p50 %.3f ms, p99 %.3f ms (%zu keys; goal p99 < %.0f ms)\n",
                percentile(webKeyMs, 0.5), percentile(webKeyMs, 0.99), webKeyMs.size(), KEY_P99_GOAL_MS);
    std::printf("    beside the attach client's:                p50 %.3f ms, p99 %.3f ms (%zu keys)\n",
                percentile(attachKeyMs, 0.5), percentile(attachKeyMs, 0.99), attachKeyMs.size());
    std::printf("key, caller -> door -> server -> browser: p50 %.3f ms, p99 %.3f ms (%zu keys; goal p99 < %.0f ms)\n",
                percentile(webEchoMs, 0.5), percentile(webEchoMs, 0.99), webEchoMs.size(), KEY_P99_GOAL_MS);
    std::printf("    beside the attach client's:                p50 %.3f ms, p99 %.3f ms (%zu keys)\n",
                percentile(attachEchoMs, 0.5), percentile(attachEchoMs, 0.99), attachEchoMs.size());
    std::printf("server idle, %d doors listed, 3 WebSockets open, %.1f s: CPU %.4f%% of one core (goal <= %.1f%%), "
                "%.2f wake-ups/s (goal <= %.0f)\n",
                FAKE_DOORS + 1, idleSeconds, idleCpu, IDLE_CPU_GOAL_PERCENT, wakeups, IDLE_WAKEUPS_GOAL);
    std::printf("page start (.info replaced) -> doors message with the reason: p50 %.3f ms, p99 %.3f ms (%zu pages; "
                "goal < %.0f ms)\n",
                percentile(pageMs, 0.5), percentile(pageMs, 0.99), pageMs.size(), PAGE_GOAL_MS);

    // One browser viewing the idle door: its status row counts the seconds.
    web_client::WebSocket& viewer = *browsers[1];
    viewer.sendText(nlohmann::json({{"type", "view"}, {"pid", doorPid}}).dump());
    viewer.pump(Millis(1000));
    const long long viewingBefore = cpuNs(server);
    const auto viewingStart = Clock::now();
    viewer.pump(std::chrono::seconds(IDLE_SECONDS));
    const double viewingCpu = 100 * static_cast<double>(cpuNs(server) - viewingBefore) / 1e9 / (msSince(viewingStart) / 1000);
    std::printf("server, one browser viewing the idle door, %d s: CPU %.4f%% of one core (goal < %.2f%%)\n", IDLE_SECONDS,
                viewingCpu, VIEWING_CPU_GOAL_PERCENT);

    browsers.clear();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    kill(doorPid, SIGTERM);
    waitpid(doorPid, nullptr, 0);
    close(caller);

    // One door's event among 1,000.
    std::vector<pid_t> many = sleepers;
    const std::vector<pid_t> more = leaveDoors(doors, MANY_DOORS - FAKE_DOORS, FAKE_DOORS + 2);
    many.insert(many.end(), more.begin(), more.end());
    const double baselineEventMs = baseline.empty() ? -1 : cpuPerDoorEventMs(baseline, runtime, doors, many);
    const double eventMs = cpuPerDoorEventMs(QUENDRIX_BINARY, runtime, doors, many);
    if (baseline.empty()) {
        std::printf("one door's event among %d doors: CPU %.3f ms (goal < %.1f ms)\n", MANY_DOORS, eventMs, EVENT_CPU_GOAL_MS);
    } else {
        std::printf("one door's event among %d doors: CPU %.3f ms, baseline %.3f ms (goal < %.1f ms)\n", MANY_DOORS, eventMs,
                    baselineEventMs, EVENT_CPU_GOAL_MS);
    }
    endAll(many);
    std::filesystem::remove_all(runtime);
    const bool good = !webKeyMs.empty() && !webEchoMs.empty() && percentile(webKeyMs, 0.99) < KEY_P99_GOAL_MS &&
                      percentile(webEchoMs, 0.99) < KEY_P99_GOAL_MS && idleCpu <= IDLE_CPU_GOAL_PERCENT &&
                      wakeups <= IDLE_WAKEUPS_GOAL && !pageMs.empty() && percentile(pageMs, 0.99) < PAGE_GOAL_MS &&
                      eventMs < EVENT_CPU_GOAL_MS && viewingCpu < VIEWING_CPU_GOAL_PERCENT;
    return good ? 0 : 1;
}
