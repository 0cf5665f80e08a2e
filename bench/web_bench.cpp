// The web console's speed, with the real `quendrix web` of this build as a child:
// - a key from the browser through the server to the caller's socket, and a caller's key to the
//   browser's WebSocket, p50/p99, beside the same two ways through a plain attach client of the
//   door's socket (what `quendrix attach` does) in the same run; the door is a Pc with the
//   socket console as its view, echoing each key with writeText as the chat does;
// - the server idle with 100 doors' files listed and three WebSockets open: its CPU as a share
//   of one core and its wake-ups a second over 10 s;
// - a page's start (the door's .info replaced) to the WebSocket's doors message with the
//   reason.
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

#include "door/control/startup.h"
#include "door/door.h"
#include "door/io/key_input.h"
#include "door/io/output.h"
#include "host/attach/attach_protocol.h"
#include "host/attach/door_connection.h"
#include "host/attach/door_registry.h"
#include "host/attach/socket_console.h"
#include "host/host_clock.h"
#include "host/lines/line_config.h"
#include "pc/pc.h"
#include "tests/e2e/web_client.h"
#include "tests/support/caller_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr int ROUNDS = 200;
constexpr char QUIT_KEY = 'q';
constexpr double KEY_P99_GOAL_MS = 5.0;
constexpr double IDLE_CPU_GOAL_PERCENT = 0.1;
constexpr double IDLE_WAKEUPS_GOAL = 2.0;
constexpr double PAGE_GOAL_MS = 200.0;
constexpr int FAKE_DOORS = 100;
constexpr int IDLE_SECONDS = 10;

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

}  // namespace

int main()
{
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

    // The door: this process, its console on a socket in the directory of doors.
    std::string error;
    const std::string socketPath = host::doorSocketPath(doors, getpid());
    std::unique_ptr<host::SocketConsole> console = host::SocketConsole::open(socketPath, error);
    std::unique_ptr<pc::Line> line = host::openLine("fd:" + std::to_string(ends[0]), error, "COM1");
    if (!console || !line) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    console->publish(host::DoorInfo{1, "Bench Caller", "in chat"});
    std::thread doorThread([&] {
        host::HostClock clock;
        pc::Pc machine(clock);
        machine.attachLine(1, line.get());
        machine.attachView(console.get());
        Door door(machine);
        openCallerPort(door, 38400);
        door.environment.multitasker = 6;
        noteStartTime(door);
        door.caller.timeLimit = 120;
        try {
            for (uint8_t key = readKey(door); key != QUIT_KEY; key = readKey(door)) {
                writeText(door, std::string(1, static_cast<char>(key)));
            }
        } catch (const pc::ProgramEnd&) {
        }
    });
    const int caller = ends[1];

    // The attach client's two ways.
    std::vector<double> attachKeyMs, attachEchoMs;
    {
        AttachClient attach;
        attach.fd = host::connectToDoor(socketPath, error);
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
        }
        if (attach.fd >= 0) close(attach.fd);
    }

    // quendrix web, with 100 more doors' files beside this one.
    std::vector<pid_t> sleepers;
    for (int i = 0; i < FAKE_DOORS; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        sleepers.push_back(pid);
        leaveSocket(host::doorSocketPath(doors, pid));
        host::writeDoorInfo(host::doorInfoPath(host::doorSocketPath(doors, pid)),
                            host::DoorInfo{static_cast<uint16_t>(i + 2), "Caller " + std::to_string(i), "waiting for a reason"});
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return 2;
    const pid_t server = fork();
    if (server == 0) {
        dup2(out[1], 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (runtime + "/state").c_str(), 1);
        execl(QUENDRIX_BINARY, QUENDRIX_BINARY, "web", "--listen", "127.0.0.1:0", "--web-root", (runtime + "/www").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') address += ch;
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
        ws.sendText(nlohmann::json({{"type", "view"}, {"pid", getpid()}}).dump());
        wsFrameWith(ws, U'B');  // the whole screen, with what the attach client's run left on it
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

    browsers.clear();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    for (pid_t pid : sleepers) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    const char quit = QUIT_KEY;
    if (write(caller, &quit, 1) != 1) std::perror("quit");
    doorThread.join();
    console.reset();
    close(caller);
    std::filesystem::remove_all(runtime);
    const bool good = !webKeyMs.empty() && !webEchoMs.empty() && percentile(webKeyMs, 0.99) < KEY_P99_GOAL_MS &&
                      percentile(webEchoMs, 0.99) < KEY_P99_GOAL_MS && idleCpu <= IDLE_CPU_GOAL_PERCENT &&
                      wakeups <= IDLE_WAKEUPS_GOAL && !pageMs.empty() && percentile(pageMs, 0.99) < PAGE_GOAL_MS;
    return good ? 0 : 1;
}
