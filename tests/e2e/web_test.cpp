// The sysop answers from a browser: the real door in the background with its caller on a
// socket pair and its console on a socket, the real `quendrix web` beside it, and a real
// HTTP and WebSocket client in place of the browser, signed in as the page signs in.
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "common/attach_protocol.h"
#include "common/door_connection.h"
#include "sysop/web/door_fan_out.h"
#include "tests/e2e/door_directory.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/door_steps.h"
#include "tests/e2e/spawn.h"
#include "tests/e2e/vt_screen.h"
#include "tests/e2e/web_client.h"
#include "tests/support/other_user.h"
#include "sysop/web/pairing_socket.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace {

using nlohmann::json;

// The binary at BINARY with the words, its environment that of the test but for what is given,
// set up in the child by PREPARE.
pid_t spawnQuendrix(const std::vector<std::string>& words, const std::map<std::string, std::string>& settings,
                    const std::function<void()>& prepare)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The tester's own QUENDRIX_ and XDG_ variables are left out, so personal settings cannot
        // steer the program. What a test wants of them comes through the settings.
        std::string_view entry = *e;
        if (entry.starts_with("QUENDRIX_") || entry.starts_with("XDG_")) continue;
        env.emplace_back(entry);
    }
    for (const auto& [key, value] : settings) env.push_back(key + "=" + value);
    return spawnProgram(QUENDRIX_BINARY, words, std::move(env), prepare);
}

// Holds one door, one web console and the caller's end of the line for a test. The directory in
// runtime serves as configuration, state and runtime directory, so sockets, sessions and logs of
// parallel tests stay apart. A test calls startDoor and startWeb in the order it needs, startWeb
// first when the door's settings contain the console's address. waitFor then keeps things moving:
// it feeds the door's output to callerScreen and pumps the browser's socket until a condition
// holds.
class WebConsoleCall : public ::testing::Test {
public:
    void SetUp() override
    {
        char name[] = "/tmp/quendrix-e2e-web-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        runtime = name;
        std::filesystem::create_directories(runtime + "/www");
        std::ofstream(runtime + "/www/index.html") << "<html>console page</html>";
        directory.writeDoorSys();
        settings = {{"XDG_RUNTIME_DIR", runtime},
                    {"XDG_CONFIG_HOME", runtime + "/config"},
                    {"XDG_STATE_HOME", runtime + "/state"},
                    {"HOME", runtime},
                    {"LC_ALL", "C.UTF-8"}};
    }

    // A pid or descriptor of -1 means not started or already given up, so a test that reaps or
    // closes one itself must set its field to -1, as stopWeb does. Both programs are killed and
    // reaped before the directory is removed, so neither can still write into it.
    void TearDown() override
    {
        for (pid_t pid : {webPid, doorPid}) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        for (int fd : {caller, webOut}) {
            if (fd >= 0) close(fd);
        }
        std::filesystem::remove_all(runtime);
    }

    void startDoor(const std::map<std::string, std::string>& extra = {})
    {
        std::map<std::string, std::string> door = settings;
        // The name points at descriptor 3, where the child puts its end of the socket pair below.
        // The extra settings are copied afterwards and so win over these.
        door["QUENDRIX_COM1"] = "fd:3";
        door["QUENDRIX_DRIVE_C"] = directory.path().string();
        door["TERM"] = "xterm-256color";
        for (const auto& [key, value] : extra) door[key] = value;
        int ends[2] = {-1, -1};
        // Both ends are close-on-exec, and dup2 does not pass that flag on. The door therefore
        // keeps its line as descriptor 3 but does not inherit the caller's end, which would hide a
        // hang-up from it.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        caller = ends[0];
        const std::string where = directory.path().string();
        doorPid = spawnQuendrix({}, door, [&] {
            // The door is started in its drop file directory. A failed chdir leaves the child at
            // once with _exit, so it does not run on as a second copy of the test.
            if (chdir(where.c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            dup2(ends[1], 3);
        });
        // While this copy stayed open, the caller's end would not read an end of file after the
        // door has gone.
        close(ends[1]);
        // The door's socket is named after its pid. Waiting for it here means that a console or
        // terminal may connect as soon as startDoor returns, and waitFor meanwhile drains the
        // door's first output.
        const std::string socket = runtime + "/quendrix/" + std::to_string(doorPid) + ".sock";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socket); })) << "the door's socket never came";
    }

    // `quendrix web` on a free loopback port (or PORT), set up in the child by PREPARE too; its
    // first line is a pairing address.
    void startWeb(unsigned short at = 0, const std::map<std::string, std::string>& extra = {},
                  const std::function<void()>& prepare = [] {})
    {
        int out[2] = {-1, -1};
        // The pipe is close-on-exec, so the console gets its write end as stdout alone, and
        // programs started later do not hold the pipe open.
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        webOut = out[0];
        std::map<std::string, std::string> environment = settings;
        for (const auto& [key, value] : extra) environment[key] = value;
        webPid = spawnQuendrix({"web", "--listen", "127.0.0.1:" + std::to_string(at), "--web-root", runtime + "/www"},
                               environment, [&] {
                                   int null = open("/dev/null", O_RDWR);
                                   // The log is appended to, so after a restart webErrors still
                                   // has the lines of the console before, and a second console's
                                   // lines join them.
                                   int err = open(errPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                                   dup2(null, 0);
                                   dup2(out[1], 1);
                                   dup2(err, 2);
                                   // Called after the redirections, so a test that lowers the
                                   // descriptor limit here does not disturb them.
                                   prepare();
                               });
        close(out[1]);
        const std::string line = webLine();
        ASSERT_FALSE(line.empty()) << "quendrix web printed no address:\n" << webErrors();
        const std::string prefix = "http://127.0.0.1:";
        // With port 0 the kernel picks a port, and stoi reads it from the printed address,
        // stopping at the first character that is no digit. A test that sets QUENDRIX_WEB_URL gets
        // that address printed instead, with nothing in it about the real port, so it has to pass
        // a port of its own.
        if (at == 0) {
            ASSERT_TRUE(line.starts_with(prefix)) << line;
            port = static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));
        } else {
            port = at;
        }
        // The address is printed once the console is up, so a test may connect as soon as this
        // returns. The code in it is good for one pairing, and a restart prints a new one.
        pairCode = web_client::pairingCode(line);
        ASSERT_EQ(pairCode.size(), 32u) << line;
    }

    // The next line quendrix web printed, without its end; empty when none came in time.
    std::string webLine()
    {
        std::string line;
        waitFor([&] {
            char ch = 0;
            // Reading one byte at a time leaves whatever follows the line in the pipe for the next
            // call, such as the new address after --new-token. The poll does not wait, so waitFor
            // keeps control of the time and goes on draining the caller's side.
            pollfd one{webOut, POLLIN, 0};
            while (poll(&one, 1, 0) == 1 && read(webOut, &ch, 1) == 1) {
                if (ch == '\n') return true;
                line.push_back(ch);
            }
            return false;
        });
        return line;
    }

    // Ends quendrix web with the signal; how it ended.
    int stopWeb(int signo)
    {
        kill(webPid, signo);
        // The raw wait status is returned, because the tests tell a console that died of the
        // signal (WIFSIGNALED) from one that caught it and exited with a code. Resetting the
        // fields lets startWeb run again and keeps TearDown from reaping or closing twice.
        int status = 0;
        waitpid(webPid, &status, 0);
        webPid = -1;
        close(webOut);
        webOut = -1;
        return status;
    }

    // `quendrix web WORDS`, its stdout and stderr in OUT; its exit code.
    int pairCommand(std::vector<std::string> words, std::string& out)
    {
        int pipeEnds[2];
        EXPECT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        words.insert(words.begin(), "web");
        pid_t pid = spawnQuendrix(words, settings, [&] {
            dup2(pipeEnds[1], 1);
            dup2(pipeEnds[1], 2);
        });
        // The read loop ends at end of file, which comes when the last write end is closed, so
        // this copy must go first. Reading everything before waitpid also keeps a command with
        // more output than the pipe holds from waiting for a reader.
        close(pipeEnds[1]);
        char buffer[4096];
        out.clear();
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return WEXITSTATUS(status);
    }

    // A session of the sysop NAME, paired through `quendrix web --pair NAME`.
    std::string pairAs(const std::string& name)
    {
        std::string out;
        EXPECT_EQ(pairCommand({"--pair", name}, out), 0) << out;
        // The command prints the address and a newline. The last character is cut off, or it would
        // become part of the code.
        return web_client::pairedSession(port, web_client::pairingCode(out.substr(0, out.size() - 1)));
    }

    std::string errPath() const { return runtime + "/web.err"; }
    std::string webErrors() const
    {
        std::ifstream in(errPath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    // A browser signed in with the start address.
    std::string pair()
    {
        // Uses up the start address, so a test calls this once for each start address and keeps
        // the session it returns. The session also signs in further WebSockets, and still does
        // after a restart.
        const std::string session = web_client::pairedSession(port, pairCode);
        EXPECT_EQ(session.size(), 64u) << webErrors();
        return session;
    }

    // Reads the caller's side and pumps the WebSocket (when given) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, web_client::WebSocket* ws = nullptr, Millis timeout = WAIT_DEFAULT)
    {
        // The condition is checked before the deadline, so one that holds already succeeds at any
        // timeout. It runs on each turn and may do work of its own, as webLine does when it reads
        // its pipe. Draining the caller's side on each turn also keeps the door from blocking on a
        // full socket while a test waits for something else.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (ws != nullptr) ws->pump(Millis(10));
            pollfd one{caller, POLLIN, 0};
            // When a WebSocket is pumped, that already takes up to 10 ms, so the poll returns at
            // once. Without one the poll itself is the pause.
            if (caller >= 0 && poll(&one, 1, ws != nullptr ? 0 : 10) == 1) {
                char buffer[65536];
                ssize_t n = read(caller, buffer, sizeof buffer);
                if (n > 0) callerScreen.feedCp437(std::string_view(buffer, static_cast<size_t>(n)));
            }
        }
        return true;
    }

    // As waitFor, pumping both browsers' sockets.
    bool waitForBoth(web_client::WebSocket& one, web_client::WebSocket& other, const std::function<bool()>& condition)
    {
        // waitFor pumps one socket, so the condition pumps the other first. Both then have fresh
        // messages each time the inner condition is looked at again, and neither browser falls
        // behind while the test waits for the other.
        return waitFor([&] {
            one.pump(Millis(5));
            return condition();
        }, &other);
    }

    // What the console refuses the request with: the message of the error it answers, or empty.
    std::string refusalOf(web_client::WebSocket& ws, const json& request)
    {
        // Errors that came before the request are not counted, so the same browser can be refused
        // several times in one test. Just this browser is pumped: messages for another one wait on
        // its socket until its next pump.
        const size_t before = ws.messages.size();
        ws.sendText(request.dump());
        std::string said;
        waitFor([&] {
            for (size_t i = before; i < ws.messages.size() && said.empty(); ++i) {
                if (!ws.messages[i].binary && json::parse(ws.messages[i].data)["type"] == "error") {
                    said = json::parse(ws.messages[i].data)["message"];
                }
            }
            return !said.empty();
        }, &ws);
        return said;
    }

    // The last doors message's entry for the door, or null.
    json doorEntry(const web_client::WebSocket& ws) const
    {
        for (auto it = ws.messages.rbegin(); it != ws.messages.rend(); ++it) {
            // Binary messages carry the door's screen and are no JSON, so parsing one would throw.
            if (it->binary) continue;
            json message = json::parse(it->data);
            if (message["type"] != "doors") continue;
            for (const json& door : message["doors"]) {
                if (door["pid"] == doorPid) return door;
            }
            // The newest list decides. A door missing from it has gone, even if an older list
            // further back still has it, so the search must not go on.
            return nullptr;
        }
        return nullptr;
    }

    // The door's newest page in the last pages message, or null: other doors of this user on
    // the machine page too.
    json ourPage(const web_client::WebSocket& ws) const
    {
        // Pages from other doors can come before this one, so the entry is picked by pid. The
        // first match is taken as the newest.
        const json pages = lastOfType(ws, "pages");
        if (pages == nullptr) return nullptr;
        for (const json& page : pages["pages"]) {
            if (page["pid"] == doorPid) return page;
        }
        return nullptr;
    }

    // The last message of the type, or null.
    static json lastOfType(const web_client::WebSocket& ws, const std::string& type)
    {
        // Searches the whole history of the connection, newest first, so a message from an earlier
        // step also satisfies it. To wait for a second message of the same type, a test must
        // compare contents, remember messages.size() beforehand, or open a new WebSocket.
        for (auto it = ws.messages.rbegin(); it != ws.messages.rend(); ++it) {
            if (!it->binary && json::parse(it->data)["type"] == type) return json::parse(it->data);
        }
        return nullptr;
    }

    // The door's screen as the frames the browser got draw it.
    static bool screenShows(const web_client::WebSocket& ws, char32_t glyph)
    {
        // The frames are replayed from the first one into a single model, because a frame lists
        // changed cells and may leave out what an earlier one drew. Each message gets a reader of
        // its own, so it counts only when it holds a whole attach message. The glyph may stand
        // anywhere on the screen.
        host::ScreenModel screen;
        for (const web_client::Message& m : ws.messages) {
            host::AttachReader reader;
            reader.feed(m.data);
            host::AttachMessage attach;
            host::Frame frame;
            if (m.binary && reader.next(attach) && attach.type == host::AttachMessageType::Frame &&
                host::decodeFrame(attach.payload, frame)) {
                screen.apply(frame);
            }
        }
        for (const host::CellChange& cell : screen.whole().cells) {
            if (cell.look.glyph == glyph) return true;
        }
        return false;
    }

    // What is written to this end reaches the door as the caller's typing. The size check catches
    // a short write, which would leave a test waiting for keys that were not sent.
    void typeCaller(std::string_view bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    DoorDirectory directory;
    std::string runtime;
    std::map<std::string, std::string> settings;
    pid_t doorPid = -1;
    pid_t webPid = -1;
    // The test's end of the socket pair. While it is -1, waitFor leaves the caller's side alone.
    int caller = -1;
    int webOut = -1;
    unsigned short port = 0;
    std::string pairCode;
    // Has the 25 rows and 80 columns of a PC text screen. It belongs to the fixture and not to a
    // console, so the caller's view goes on across a restart of quendrix web.
    VtScreen callerScreen{25, 80};
};

// signIn returns an empty text when no answer came. As a null value it makes the comparison of its
// type fail with a readable message, where json::parse would throw.
json parsed(const std::string& text) { return text.empty() ? json() : json::parse(text); }

// A loopback port that nothing listens on now, taken below the kernel's range for port 0 and
// outgoing connections: a port from that range can go to a parallel test before the server
// binds it, and a proxy bound to it would then never start.
unsigned short freePort()
{
    // This default stays when the kernel's range file cannot be opened.
    unsigned low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    std::random_device seed;
    // With a lower bound of 32768 the ports 10000 to 32767 are drawn from. The max keeps the range
    // from turning over: a lower bound of 1024 leaves just port 10000.
    std::uniform_int_distribution<unsigned> pick(10000, std::max(10001u, low) - 1);
    for (;;) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(pick(seed)));
        // A bind that succeeds shows that the port is free. The socket is closed without having
        // listened or connected, so the server can bind the same port right afterwards.
        const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return ntohs(address.sin_port);
    }
}

// One GET over a plain socket, the Cookie header as large as a browser's whole jar (Beast's
// own client takes no field over 64 KiB); the status of the answer.
unsigned rawGet(unsigned short port, const std::string& target, const std::string& cookie)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 0;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n";
    // A request of several hundred kilobytes does not fit the socket's buffer, so write may take a
    // part of it, and the loop sends the rest. On an error it stops, and the answer is still read,
    // since the server may have replied before it took everything.
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = write(fd, request.data() + sent, request.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    char reply[64] = {};
    ssize_t n = read(fd, reply, sizeof reply - 1);
    close(fd);
    // In a reply such as HTTP/1.1 200 OK the status starts after nine characters, and atoi stops
    // at the blank behind it. With twelve bytes or fewer the status line is not usable, and the
    // result is 0.
    return n > 12 ? static_cast<unsigned>(std::atoi(reply + 9)) : 0;
}

// Whatever a browser sends to any port of the host, cookies included, opens nothing: only the
// session the page keeps in its own origin's storage and shows on the WebSocket signs in.
TEST_F(WebConsoleCall, OnlyAPairedBrowsersSessionOpensTheConsole)
{
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE); }));
    startWeb();
    web_client::Reply page = web_client::get(port, "/");
    EXPECT_EQ(page.status, 200u) << "the page holds no secret";
    EXPECT_EQ(page.body, "<html>console page</html>");
    EXPECT_EQ(page.response.count(web_client::http::field::set_cookie), 0u);

    const std::string session = pair();
    // The code was used up by pair() just above, so a second browser with the same code is told to
    // sign in and is then closed.
    web_client::WebSocket replay(port, "", origin());
    EXPECT_EQ(parsed(replay.signIn(R"({"type":"pair","code":")" + pairCode + "\"}"))["type"], "signin")
        << "the start address pairs once";
    EXPECT_TRUE(waitFor([&] { return replay.closed; }, &replay));

    // Another port's server has the browser's cookies and its Origin: it opens nothing.
    web_client::WebSocket cookieOnly(port, "quendrix_session=" + session, origin());
    // The upgrade itself succeeds, because the session is not asked for there but in the first
    // message. The cookie carries a session that is really valid, so the refusal below shows that
    // the console does not look at cookies.
    ASSERT_FALSE(cookieOnly.refused);
    cookieOnly.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    EXPECT_TRUE(waitFor([&] { return cookieOnly.closed; }, &cookieOnly)) << "anything but a sign-in closes it";
    EXPECT_TRUE(cookieOnly.messages.empty()) << "no caller shown";
    web_client::WebSocket guess(port, "", origin());
    EXPECT_EQ(parsed(guess.hello(std::string(64, '0')))["type"], "signin");

    // The origin is checked during the upgrade, before any message, so the handshake itself fails.
    // The same request as plain HTTP then shows the status, which the WebSocket client does not
    // keep.
    web_client::WebSocket otherSite(port, "", "http://evil.example");
    EXPECT_TRUE(otherSite.refused) << "another site's page may not open the console";
    EXPECT_EQ(web_client::upgrade(port, "", "http://evil.example").status, 403u);

    web_client::WebSocket own(port, "", origin());
    const json signedIn = parsed(own.hello(session));
    EXPECT_EQ(signedIn["type"], "signedin") << signedIn;
    EXPECT_EQ(signedIn["name"], "sysop");
    // The list of doors comes unasked after the sign-in. The door has shown its page screen but
    // has no reason yet, hence the state expected below.
    ASSERT_TRUE(waitFor([&] { return doorEntry(own) != nullptr; }, &own));
    EXPECT_EQ(doorEntry(own)["caller"], "JANE DOE");
    EXPECT_EQ(doorEntry(own)["state"], "waiting for a reason");

    // JSON that breaks off costs an error message, and the connection stays open. The next message
    // is refused by its size instead: with its padding it is over 70,000 bytes long, and for that
    // the connection is closed.
    own.sendText("{\"type\":");
    ASSERT_TRUE(waitFor([&] { return lastOfType(own, "error") != nullptr; }, &own)) << "a broken message: an error";
    EXPECT_FALSE(own.closed);
    own.sendText(R"({"type":"leave","pad":")" + std::string(70000, 'x') + "\"}");
    EXPECT_TRUE(waitFor([&] { return own.closed; }, &own)) << "a huge frame closes the connection";

    // Each refusal is said, once, with why.
    const std::string log = webErrors();
    EXPECT_NE(log.find("refused a sign-in from 127.0.0.1: the pairing code is wrong, used"), std::string::npos) << log;
    EXPECT_NE(log.find("whose first message is no sign-in"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown or has ended"), std::string::npos) << log;
    EXPECT_NE(log.find("another origin, http://evil.example"), std::string::npos) << log;
}

// Another user of the host can fill the browser's cookie jar for every port of the host.
TEST_F(WebConsoleCall, CookiesOfAnySizeNeverLockTheSysopOut)
{
    startWeb();
    const std::string session = pair();
    std::string jar;
    // Builds 180 cookies of 4,000 characters each, about 720 KB in one header, as a browser would
    // send them when servers on other ports had filled its jar.
    for (int i = 0; i < 180; ++i) jar += (i == 0 ? "" : "; ") + ("c" + std::to_string(i)) + "=" + std::string(4000, 'x');
    EXPECT_EQ(rawGet(port, "/", jar), 200u);
    EXPECT_EQ(rawGet(port, "/door/1234", jar), 200u);
    // The cut leaves 60,000 characters, below the 64 KiB that Beast's client accepts for one
    // field. It goes through the middle of a cookie, which does not matter, as the console does
    // not read them.
    const std::string cookie = jar.substr(0, 60000);  // as much as Beast's client sends
    web_client::WebSocket ws(port, cookie, origin());
    ASSERT_FALSE(ws.refused);
    EXPECT_EQ(parsed(ws.hello(session))["type"], "signedin");
    EXPECT_EQ(web_client::get(port, "/", {{"Cookie", cookie}, {"X-Other", "1"}}).status, 200u);
}

TEST_F(WebConsoleCall, AProxyThatDropsThePortIsToldToPassTheHost)
{
    startWeb();
    // The Host given here replaces the one that get sets itself. The server then sees a Host
    // without a port beside an Origin with port 8443, which is what arrives from behind a proxy
    // that passes on the bare name. The two do not match, so the upgrade is refused.
    web_client::Reply refused = web_client::get(port, "/ws",
                                                {{"Connection", "Upgrade"},
                                                 {"Upgrade", "websocket"},
                                                 {"Sec-WebSocket-Version", "13"},
                                                 {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                                 {"Host", "bbs.example.org"},
                                                 {"Origin", "https://bbs.example.org:8443"}});
    EXPECT_EQ(refused.status, 403u);
    // The log is written by another process, so the hint is waited for and not read just once.
    EXPECT_TRUE(waitFor([&] { return webErrors().find("Host $http_host") != std::string::npos; })) << webErrors();
}

// A restart (an upgrade, a crash under Restart=on-failure) keeps every browser signed in.
TEST_F(WebConsoleCall, ASessionOutlivesARestartAndANewTokenEndsIt)
{
    startWeb();
    const std::string session = pair();
    const unsigned short first = port;
    // The console ends by the signal itself and not with an exit code.
    ASSERT_TRUE(WIFSIGNALED(stopWeb(SIGTERM)));
    // The same port is used again, because it is part of the origin under which a browser keeps
    // its session. Another port would be another origin to the browser.
    startWeb(first);
    web_client::WebSocket back(port, "", origin());
    const json again = parsed(back.hello(session));
    EXPECT_EQ(again["type"], "signedin") << again << webErrors();
    EXPECT_EQ(again["session"], session);
    struct stat state{};
    ASSERT_EQ(stat((runtime + "/state/quendrix/web-console.json").c_str(), &state), 0);
    // The state file lets sessions live on after a restart, so no one but the owner may read it.
    EXPECT_EQ(state.st_mode & 0777, 0600u);

    // The command runs as a process of its own beside the console. Its stdout is thrown away, so
    // the line read below can come from nowhere but the running console, which noticed the new
    // token and printed a fresh start address.
    pid_t renew = spawnQuendrix({"web", "--new-token"}, settings, [] {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
    });
    int status = 0;
    waitpid(renew, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string address = webLine();
    EXPECT_EQ(web_client::pairingCode(address).size(), 32u) << "a new start address: " << address;
    EXPECT_TRUE(waitFor([&] { return back.closed; }, &back)) << "the browsers are let go";
    // Closing the open socket would not be enough. The session itself must have ended, so it is
    // tried again on a new connection.
    web_client::WebSocket ended(port, "", origin());
    EXPECT_EQ(parsed(ended.hello(session))["type"], "signin");
}

// quendrix web --pair: any name, one address each, only while a console runs.
TEST_F(WebConsoleCall, PairingReachesTheRunningConsole)
{
    std::string out;
    // No console has been started yet, so the command has no one to ask.
    EXPECT_EQ(pairCommand({"--pair"}, out), 1);
    EXPECT_NE(out.find("no quendrix web of yours is running"), std::string::npos) << out;

    // The public address is printed in place of the loopback one, so the port has to be chosen
    // here. The address is given with a slash at its end, and the prefix below shows that the
    // slash is not doubled.
    startWeb(freePort(), {{"QUENDRIX_WEB_URL", "https://bbs.example.org:8443/"}});
    ASSERT_EQ(pairCommand({"--pair", "Anna Co-Sysop"}, out), 0) << out;
    const std::string prefix = "https://bbs.example.org:8443/pair#";
    ASSERT_TRUE(out.starts_with(prefix)) << out;
    // The output is the address, its code of 32 characters and one newline. Because stdout is a
    // pipe here, anything more would get in the way of a script that reads it.
    EXPECT_EQ(out.size(), prefix.size() + 32 + 1) << "the address alone on its line, no QR code off a terminal";
    std::string second;
    ASSERT_EQ(pairCommand({"--pair"}, second), 0);
    EXPECT_NE(second, out) << "a fresh code each time";
    const json signedIn = parsed(web_client::WebSocket(port, "", origin()).signIn(
        R"({"type":"pair","code":")" + web_client::pairingCode(out.substr(0, out.size() - 1)) + "\"}"));
    EXPECT_EQ(signedIn["name"], "Anna Co-Sysop") << signedIn;
    // A name with a control character is refused, though the console runs and would answer.
    EXPECT_EQ(pairCommand({"--pair", "bad\tname"}, out), 1);
}

// A state directory too deep for a Unix socket's path costs --pair, not the console.
TEST_F(WebConsoleCall, AStateDirectoryTooLongForTheSocketCostsOnlyPairingByCommand)
{
    // The two long names alone add 122 characters, more than the 108 bytes that Linux allows for a
    // Unix socket's path, while ordinary files can still be created there.
    const std::string deep = runtime + "/" + std::string(60, 's') + "/" + std::string(60, 't');
    settings["XDG_STATE_HOME"] = deep;
    startWeb();
    // Pairing with the start address goes over HTTP to the console itself and does not need the
    // socket that could not be made.
    EXPECT_EQ(pair().size(), 64u) << "the start address pairs";
    EXPECT_NE(webErrors().find("quendrix web --pair cannot reach this console"), std::string::npos) << webErrors();
    std::string out;
    EXPECT_EQ(pairCommand({"--pair"}, out), 1) << out;
}

// Two consoles of one user: the second says whose socket answers, and does not start.
TEST_F(WebConsoleCall, ASecondConsoleOfTheSameUserDoesNotStart)
{
    startWeb();
    const pid_t first = webPid;
    const int firstOut = webOut;
    // It asks for any free port, so a clash of ports cannot be what stops it. What the two share
    // is the state directory. webPid holds the second process until it has been reaped and then
    // goes back to the first, which TearDown has to end.
    webPid = spawnQuendrix({"web", "--listen", "127.0.0.1:0", "--web-root", runtime + "/www"}, settings, [&] {
        int err = open(errPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(err, 2);
    });
    int status = 0;
    waitpid(webPid, &status, 0);
    webPid = first;
    webOut = firstOut;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(webErrors().find("another quendrix web of yours runs already"), std::string::npos) << webErrors();
    web_client::WebSocket still(port, "", origin());
    // The start address of the first console was not used before, so pairing now shows that its
    // code and its sessions came through the second start unharmed.
    EXPECT_EQ(parsed(still.hello(pair()))["type"], "signedin") << "the first one serves on";
}

// Restart=on-failure brings back a console ended by any signal but SIGTERM and SIGINT.
TEST_F(WebConsoleCall, AHangUpEndsTheConsoleAsAFailure)
{
    startWeb();
    const int status = stopWeb(SIGHUP);
    // The signal is caught: the console exits with a code of its own, unlike after SIGTERM, where
    // the wait status names the signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(webErrors().find("hang-up"), std::string::npos) << webErrors();
}

TEST_F(WebConsoleCall, ThePageShowsWithItsReasonAndIsAnsweredFromTheBrowser)
{
    startDoor();
    startWeb();
    web_client::WebSocket ws(port, "", origin());
    ASSERT_EQ(parsed(ws.hello(pair()))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(ws) != nullptr; }, &ws));
    // Sent on purpose while the caller is still asked for a reason. The console only shows the
    // door then. If it had passed a key to the door, that key would stand in the reason, which is
    // compared exactly below.
    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(waitFor([&] { return lastOfType(ws, "viewing") != nullptr; }, &ws));
    typeCaller("Help with the board\r");
    // doorEntry is null when the door is not listed, and a comparison with its state is simply
    // false for a null entry. The check in front says so openly.
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws) != nullptr && doorEntry(ws)["state"] == "paging"; }, &ws))
        << "an Answer before the page typed nothing into the reason";
    EXPECT_EQ(doorEntry(ws)["reason"], "Help with the board");
    EXPECT_EQ(doorEntry(ws)["node"], 1);
    EXPECT_GT(doorEntry(ws)["since"].get<int64_t>(), 1700000000);
    ASSERT_TRUE(waitFor([&] { return ourPage(ws) != nullptr; }, &ws));
    EXPECT_EQ(ourPage(ws)["reason"], "Help with the board");

    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::CHAT_TITLE); }, &ws)) << "Answer opens the chat";
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws)["state"] == "in chat"; }, &ws));
    // The frames begin when the browser views the door, and their glyphs are looked for in the
    // screen they add up to, not in the text messages.
    ASSERT_TRUE(waitFor([&] { return screenShows(ws, U'S'); }, &ws)) << "the door's screen in the browser";

    ws.sendText(json({{"type", "key"}, {"key", "H"}, {"shift", true}}).dump());
    EXPECT_TRUE(waitFor([&] { return callerScreen.rowText(13).find("H") != std::string::npos; }, &ws))
        << "the browser's key reaches the caller, on the pane's first line (Answer typed nothing):\n"
        << callerScreen.dump();
    // The opposite direction: a key on the caller's line must come back as a frame to the browser.
    // Q is not among the characters typed so far, so an older frame cannot satisfy the wait.
    typeCaller("Q");
    EXPECT_TRUE(waitFor([&] { return screenShows(ws, U'Q'); }, &ws)) << "the caller's key reaches the browser";

    // A terminal's `quendrix attach` takes the console over; a new view takes it back.
    std::string error;
    // Connecting to the door's socket is all that a terminal's attach needs to take the console
    // over, and closing the descriptor gives it back. The browser is told both times, but it has
    // to ask for the view again itself.
    const int terminal = host::connectToDoor(runtime + "/quendrix/" + std::to_string(doorPid) + ".sock", error);
    ASSERT_GE(terminal, 0) << error;
    EXPECT_TRUE(waitFor([&] { return lastOfType(ws, "taken") != nullptr; }, &ws));
    close(terminal);
    EXPECT_TRUE(waitFor([&] { return lastOfType(ws, "back") != nullptr; }, &ws)) << "the terminal let go";
    EXPECT_EQ(lastOfType(ws, "back")["pid"], doorPid);
    const size_t before = ws.messages.size();
    ws.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    // Two messages are needed, the viewing notice and a frame after it. Counting from before tells
    // them from those of the first view, and the notice must come first so that the page knows
    // whose frames follow.
    ASSERT_TRUE(waitFor([&] { return ws.messages.size() > before + 1 && ws.messages.back().binary; }, &ws));
    EXPECT_EQ(json::parse(ws.messages[before].data)["type"], "viewing");

    EXPECT_EQ(ourPage(ws)["outcome"], "answered");
    // Closing the caller's end is the hang-up that ends the door. The field is set to -1 so that
    // waitFor stops reading it and TearDown does not close a number that may by then belong to
    // another file.
    close(caller);
    caller = -1;
    EXPECT_TRUE(waitFor([&] { return lastOfType(ws, "ended") != nullptr; }, &ws)) << "the viewed door ended";
    EXPECT_GT(lastOfType(ws, "ended")["when"].get<int64_t>(), 1700000000);
    EXPECT_EQ(lastOfType(ws, "ended")["page"], "answered");
    EXPECT_TRUE(waitFor([&] { return doorEntry(ws) == nullptr; }, &ws));
    const size_t before2 = ws.messages.size();
    // The pid is no longer in the list of doors, as an old link's would not be. The console
    // remembers how the door ended and answers the view with that.
    ws.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(waitFor([&] { return ws.messages.size() > before2; }, &ws));
    EXPECT_EQ(json::parse(ws.messages[before2].data)["type"], "ended") << "a link to a door that has ended says so";
}

// A reply from the browser: the caller sees it on the page screen at once, on one line of the
// page row with no control character, and the page rings on; only a paging door takes one.
TEST_F(WebConsoleCall, TheCallerSeesABrowsersReplyWhileThePageRings)
{
    constexpr int REPLY_ROW = 19;
    startDoor();
    startWeb();
    web_client::WebSocket ws(port, "", origin());
    const json signedIn = parsed(ws.hello(pair()));
    ASSERT_EQ(signedIn["type"], "signedin");
    EXPECT_EQ(signedIn["replies"], json({"Back in 5 minutes", "On my way", "Not now: leave a message"}));
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(ws) != nullptr; }, &ws));
    // The door is still asking for a reason, so the console refuses the reply and does not keep it
    // for later.
    ws.sendText(json({{"type", "reply"}, {"pid", doorPid}, {"text", "Too early"}}).dump());
    ASSERT_TRUE(waitFor([&] { return lastOfType(ws, "error") != nullptr; }, &ws));
    EXPECT_EQ(lastOfType(ws, "error")["message"], "no reply sent: that door does not page now");

    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws)["state"] == "paging"; }, &ws));
    const std::string tail(80, 'x');
    ws.sendText(json({{"type", "reply"}, {"pid", doorPid}, {"text", "\x1B[2J\r\nBack\tin 5 " + tail}}).dump());
    // The expected row starts with the page screen's indent of three blanks. The escape character
    // leaves nothing behind, the carriage return, the line feed and the tab leave one blank each,
    // and the rest is cut at REPLY_CHARACTERS_MAX. The 80 letters at the end make sure that the
    // limit is reached.
    const std::string shown = "   " + ("[2J  Back in 5 " + tail).substr(0, host::REPLY_CHARACTERS_MAX);
    EXPECT_TRUE(waitFor([&] { return callerScreen.rowText(REPLY_ROW) == shown; }, &ws)) << callerScreen.dump();
    // The text held the sequence that clears a screen. Had the escape character got through, the
    // title would be gone from the caller's screen.
    EXPECT_TRUE(callerScreen.contains(fixture::PAGE_TITLE)) << "no escape reached the caller:\n" << callerScreen.dump();
    ws.sendText(json({{"type", "reply"}, {"pid", doorPid}, {"text", "On my way"}}).dump());
    // The second reply replaces the first on its row. The row is compared whole, so nothing of the
    // longer text may be left behind the shorter one.
    EXPECT_TRUE(waitFor([&] { return callerScreen.rowText(REPLY_ROW) == "   On my way"; }, &ws)) << callerScreen.dump();
    EXPECT_EQ(doorEntry(ws)["state"], "paging") << "a reply opens no chat";
    EXPECT_FALSE(callerScreen.contains(fixture::CHAT_TITLE));
    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    EXPECT_TRUE(waitFor([&] { return callerScreen.contains(fixture::CHAT_TITLE); }, &ws)) << "the sysop may still answer";
}

// The ready decline ends the page as unanswered: no chat, the page missed.
TEST_F(WebConsoleCall, ABrowsersDeclineEndsThePageUnanswered)
{
    // The setting chooses what the caller gets when a page is not answered. Here no message is
    // asked for, so the page can end as missed without further typing.
    startDoor({{"QUENDRIX_UNANSWERED", "tell"}});
    startWeb();
    web_client::WebSocket ws(port, "", origin());
    ASSERT_EQ(parsed(ws.hello(pair()))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(ws) != nullptr; }, &ws));
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws)["state"] == "paging"; }, &ws));
    // The decline goes out as an ordinary reply with a fixed text that door and console share, and
    // the door ends the page when it gets it. Any other text would leave the page ringing.
    ws.sendText(json({{"type", "reply"}, {"pid", doorPid}, {"text", host::DECLINE_REPLY}}).dump());
    // The first entry is the newest page. Its outcome is the proof that the decline worked,
    // because the reply itself gets no answer of its own.
    ASSERT_TRUE(waitFor([&] {
        const json pages = lastOfType(ws, "pages");
        return pages != nullptr && !pages["pages"].empty() && pages["pages"][0]["outcome"] == "missed";
    }, &ws)) << callerScreen.dump();
    EXPECT_FALSE(callerScreen.contains(fixture::CHAT_TITLE));
}

// The caller's message, left when the sysop declined, is listed with its page, unread until a
// browser reads it, and stays so across a restart.
TEST_F(WebConsoleCall, TheCallersMessageIsListedWithItsPageUntilRead)
{
    startDoor({{"QUENDRIX_UNANSWERED", "message"}});
    startWeb();
    const unsigned short first = port;
    const std::string sysop = pair();
    web_client::WebSocket ws(port, "", origin());
    ASSERT_EQ(parsed(ws.hello(sysop))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(ws) != nullptr; }, &ws));
    typeCaller("Printer on fire\r");
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws)["state"] == "paging"; }, &ws));
    ws.sendText(json({{"type", "reply"}, {"pid", doorPid}, {"text", host::DECLINE_REPLY}}).dump());
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains("Leave the sysop a message"); }, &ws)) << callerScreen.dump();
    // The markup in the message must arrive in the list just as it was typed, since it is the
    // page's task to show it as text. The two Enters finish the message and are not part of it.
    typeCaller("Call me <b>back</b>\r\r");
    // Takes the newest page of the last list sent to the given browser. Until one has come the
    // result is null, so the waits below can compare its fields without a check of their own.
    auto page = [&](web_client::WebSocket& on) {
        const json pages = lastOfType(on, "pages");
        return pages == nullptr || pages["pages"].empty() ? json() : pages["pages"][0];
    };
    ASSERT_TRUE(waitFor([&] { return page(ws)["message"] == "Call me <b>back</b>"; }, &ws)) << page(ws);
    EXPECT_EQ(page(ws)["reason"], "Printer on fire");
    EXPECT_EQ(page(ws)["outcome"], "missed");
    EXPECT_EQ(page(ws)["messageRead"], false);
    // A message is named by the pid and the time of its page. A pid alone would not do, as one
    // door can page more than once and the system uses pids again.
    ws.sendText(json({{"type", "read"}, {"pid", doorPid}, {"when", page(ws)["when"]}}).dump());
    ASSERT_TRUE(waitFor([&] { return page(ws)["messageRead"] == true; }, &ws)) << page(ws);

    ASSERT_TRUE(WIFSIGNALED(stopWeb(SIGTERM)));
    startWeb(first);
    web_client::WebSocket back(port, "", origin());
    ASSERT_EQ(parsed(back.hello(sysop))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return page(back) != nullptr; }, &back));
    EXPECT_EQ(page(back)["message"], "Call me <b>back</b>");
    // The new console sent this list, so the mark was read back from the state file and is not
    // left over from the old connection.
    EXPECT_EQ(page(back)["messageRead"], true) << "read stays read";
}

// Two sysops on one door see each other; the pages and how they ended outlive a restart.
TEST_F(WebConsoleCall, ViewersByNameAndPagesKeptAcrossARestart)
{
    startDoor();
    startWeb();
    const unsigned short first = port;
    const std::string sysop = pair();
    const std::string anna = pairAs("anna");
    web_client::WebSocket one(port, "", origin());
    web_client::WebSocket two(port, "", origin());
    ASSERT_EQ(parsed(one.hello(sysop))["type"], "signedin");
    ASSERT_EQ(parsed(two.hello(anna))["name"], "anna");
    // nlohmann turns a list of pairs that begin with a string into an object, as here, and a flat
    // list such as the expected viewers into an array.
    one.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    two.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    EXPECT_TRUE(waitFor([&] {
        // waitFor pumps just the socket it is given, so the second browser is pumped here.
        two.pump(Millis(5));
        return doorEntry(one) != nullptr && doorEntry(one)["viewers"] == json({"sysop", "anna"});
    }, &one)) << (doorEntry(one) == nullptr ? json() : doorEntry(one));

    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE); }, &one));
    typeCaller("Call me back\r");
    ASSERT_TRUE(waitFor([&] { return doorEntry(one)["state"] == "paging"; }, &one));
    // A key pressed while the page rings ends it, and the outcome must say that the caller did so,
    // not that the page was missed.
    typeCaller("x");  // the caller calls it off
    ASSERT_TRUE(waitFor([&] { return ourPage(one) != nullptr && ourPage(one)["outcome"] == "called off"; }, &one));
    ASSERT_TRUE(WIFSIGNALED(stopWeb(SIGTERM)));
    startWeb(first);
    web_client::WebSocket back(port, "", origin());
    ASSERT_EQ(parsed(back.hello(sysop))["type"], "signedin");
    // The new connection has no messages from before the restart, so whatever pages it gets were
    // kept in the state file.
    ASSERT_TRUE(waitFor([&] { return lastOfType(back, "pages") != nullptr; }, &back));
    const json kept = ourPage(back);
    ASSERT_NE(kept, nullptr) << lastOfType(back, "pages");
    EXPECT_EQ(kept["reason"], "Call me back");
    EXPECT_EQ(kept["outcome"], "called off");
}

// Two sysops: the first Answer takes the chat and the other is told at once whose it is, on the
// door and on the page, kept across a restart; a reply names its sysop to the other browsers,
// never to the caller.
TEST_F(WebConsoleCall, TheFirstAnswerTakesTheChatAndTheOtherSysopIsToldWhose)
{
    startDoor();
    startWeb();
    const unsigned short first = port;
    const std::string sysop = pair();
    const std::string anna = pairAs("anna");
    web_client::WebSocket hers(port, "", origin());
    web_client::WebSocket his(port, "", origin());
    ASSERT_EQ(parsed(hers.hello(anna))["name"], "anna");
    ASSERT_EQ(parsed(his.hello(sysop))["name"], "sysop");
    // Both browsers are pumped on each wait, as each of them has to learn what the other one did.
    auto both = [&](const std::function<bool()>& condition) { return waitForBoth(hers, his, condition); };
    ASSERT_TRUE(both([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(his) != nullptr; }));
    typeCaller("Two of you?\r");
    ASSERT_TRUE(both([&] { return doorEntry(his)["state"] == "paging" && doorEntry(hers)["state"] == "paging"; }));

    his.sendText(json({{"type", "reply"}, {"pid", doorPid}, {"text", "On my way"}}).dump());
    // The whole object is compared, so the reply reaches the other browser with its sender and
    // text and no further field. The caller's row, compared whole below, holds the text alone.
    ASSERT_TRUE(both([&] { return doorEntry(hers)["reply"] == json({{"by", "sysop"}, {"text", "On my way"}}); }))
        << doorEntry(hers);
    EXPECT_TRUE(waitFor([&] { return callerScreen.rowText(19) == "   On my way"; }, &his))
        << "the caller gets the reply alone, no name:\n" << callerScreen.dump();

    hers.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(both([&] { return doorEntry(his)["answeredBy"] == "anna"; })) << doorEntry(his);
    ASSERT_TRUE(both([&] { return callerScreen.contains(fixture::CHAT_TITLE) && doorEntry(his)["state"] == "in chat"; }));
    // The chat is taken, so this Answer becomes a view. The viewing notice shows that it was
    // handled before answeredBy is checked again: without that wait the check could pass too
    // early.
    his.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(both([&] { return lastOfType(his, "viewing") != nullptr; })) << "a later Answer watches the chat";
    ASSERT_TRUE(both([&] { return doorEntry(hers)["viewers"].size() == 2; }));
    EXPECT_EQ(doorEntry(his)["answeredBy"], "anna") << "the first Answer keeps the chat";
    ASSERT_TRUE(both([&] {
        const json pages = lastOfType(his, "pages");
        return pages != nullptr && !pages["pages"].empty() && pages["pages"][0]["outcome"] == "answered";
    }));
    EXPECT_EQ(lastOfType(his, "pages")["pages"][0]["answeredBy"], "anna");

    ASSERT_TRUE(WIFSIGNALED(stopWeb(SIGTERM)));
    startWeb(first);
    web_client::WebSocket back(port, "", origin());
    ASSERT_EQ(parsed(back.hello(sysop))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return lastOfType(back, "pages") != nullptr; }, &back));
    // The door's own entry is made anew by the restarted console, while the name on the page comes
    // from the state file.
    EXPECT_EQ(lastOfType(back, "pages")["pages"][0]["answeredBy"], "anna") << "who answered outlives a restart";
}

// A sysop who did not answer watches the chat, keys refused, until a click takes it over from
// the one who has it: then the keys typed reach the caller, and the former sysop is told at once
// and watches in turn. The console checks each take-over itself.
TEST_F(WebConsoleCall, AnotherSysopWatchesTheChatUntilTakingItOverAndTheFormerIsTold)
{
    constexpr int PANE_ROW = 13;
    startDoor();
    startWeb();
    const std::string anna = pairAs("anna");
    const std::string bob = pairAs("bob");
    web_client::WebSocket hers(port, "", origin());
    web_client::WebSocket his(port, "", origin());
    ASSERT_EQ(parsed(hers.hello(anna))["name"], "anna");
    ASSERT_EQ(parsed(his.hello(bob))["name"], "bob");
    auto both = [&](const std::function<bool()>& condition) { return waitForBoth(hers, his, condition); };
    auto takeOver = [&](pid_t pid) { return json({{"type", "takeover"}, {"pid", pid}}); };
    auto key = [](const char* name) { return json({{"type", "key"}, {"key", name}}); };
    ASSERT_TRUE(both([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(his) != nullptr; }));
    typeCaller("Who takes this?\r");
    ASSERT_TRUE(both([&] { return doorEntry(his)["state"] == "paging"; }));
    // The page still rings, so there is no chat yet that could be taken from anyone.
    EXPECT_EQ(refusalOf(his, takeOver(doorPid)), "not taken over: no browser's Answer holds a chat at that door");
    // The test's own pid belongs to a running process of the same user that is no door, so a check
    // that just looks for a living process would not be enough.
    EXPECT_EQ(refusalOf(his, takeOver(getpid())), "not taken over: no door of yours runs as " + std::to_string(getpid()))
        << "a process that is no door of this sysop's";

    hers.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(both([&] { return callerScreen.contains(fixture::CHAT_TITLE) && doorEntry(his)["state"] == "in chat"; }));
    ASSERT_TRUE(both([&] { return screenShows(hers, U'S'); }));
    EXPECT_EQ(doorEntry(his)["answeredBy"], "anna");
    EXPECT_EQ(doorEntry(his)["takenOverFrom"], "");
    his.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(both([&] { return lastOfType(his, "viewing") != nullptr && screenShows(his, U'S'); })) << "bob watches";
    // Watching is allowed, typing is not. Keys and the Scroll Lock command are refused by the
    // console itself, so it does not depend on the page to hold them back.
    EXPECT_EQ(refusalOf(his, key("z")), "not sent: the chat is anna's; take it over first");
    EXPECT_EQ(refusalOf(his, json({{"type", "scrolllock"}})), "not sent: the chat is anna's; take it over first");
    his.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());  // a later Answer only watches
    // Bob's second Answer has just gone out. That the chat still counts as anna's shows that an
    // Answer does not move it, which takes an explicit takeover.
    EXPECT_EQ(refusalOf(hers, takeOver(doorPid)), "not taken over: that chat is yours already");
    hers.sendText(key("a").dump());
    // The wait for anna's key gives bob's refused one the time to show up, if it had been passed
    // on. Only then does the absence of z mean something.
    ASSERT_TRUE(both([&] { return callerScreen.rowText(PANE_ROW).find('a') != std::string::npos; })) << callerScreen.dump();
    EXPECT_EQ(callerScreen.rowText(PANE_ROW).find('z'), std::string::npos) << "bob's key never reached the caller";

    his.sendText(takeOver(doorPid).dump());
    ASSERT_TRUE(both([&] { return doorEntry(hers)["answeredBy"] == "bob" && doorEntry(his)["answeredBy"] == "bob"; }))
        << "anna is told at once: " << doorEntry(hers);
    // Both browsers get the former holder's name, so the page can tell anna that she lost the chat
    // and bob whose it was.
    EXPECT_EQ(doorEntry(hers)["takenOverFrom"], "anna");
    EXPECT_EQ(doorEntry(his)["takenOverFrom"], "anna");
    EXPECT_EQ(doorEntry(hers)["state"], "in chat") << "the door goes on as it was";
    his.sendText(key("b").dump());
    // The two letters stand side by side. The door sees one sysop typing on and does not begin a
    // new line or a new greeting when the chat changes hands.
    ASSERT_TRUE(both([&] { return callerScreen.rowText(PANE_ROW).find("ab") != std::string::npos; }))
        << "bob's key reaches the caller after anna's:\n" << callerScreen.dump();
    EXPECT_EQ(refusalOf(hers, key("y")), "not sent: the chat is bob's; take it over first");

    // Anna takes it back the same way, so having lost the chat does not shut her out. The row then
    // grows to abc, with y, typed while she was watching, still missing.
    hers.sendText(takeOver(doorPid).dump());
    ASSERT_TRUE(both([&] { return doorEntry(his)["answeredBy"] == "anna" && doorEntry(his)["takenOverFrom"] == "bob"; }));
    hers.sendText(key("c").dump());
    ASSERT_TRUE(both([&] { return callerScreen.rowText(PANE_ROW).find("abc") != std::string::npos; })) << callerScreen.dump();
    EXPECT_EQ(callerScreen.rowText(PANE_ROW).find('y'), std::string::npos);
    EXPECT_EQ(ourPage(hers)["answeredBy"], "anna") << "the page keeps whose Answer it was";
}

// --sysops lists the paired browsers; --unpair ends a sysop's sessions at once through the
// running console, and in the state file when none runs.
TEST_F(WebConsoleCall, SysopsAreListedAndUnpairedAtOnce)
{
    startWeb();
    const unsigned short first = port;
    const std::string sysop = pair();
    const std::string anna = pairAs("anna");
    web_client::WebSocket hers(port, "", origin());
    ASSERT_EQ(parsed(hers.hello(anna))["name"], "anna");
    std::string out;
    ASSERT_EQ(pairCommand({"--sysops"}, out), 0) << out;
    EXPECT_TRUE(out.starts_with("NAME ")) << out;
    // Lines are counted by their newlines, one for the heading and one for each of the two paired
    // browsers. The names are then looked for behind a newline and before a blank, so that a name
    // within another one does not count.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << "a heading and two browsers:\n" << out;
    EXPECT_NE(out.find("\nsysop "), std::string::npos) << out;
    EXPECT_NE(out.find("\nanna "), std::string::npos) << out;
    // The date is made in local time, as the list shows it. It is searched for from anna's line
    // on, because sysop's line has a date too and would satisfy the check.
    const std::string today = [] {
        char day[16];
        const time_t now = time(nullptr);
        struct tm local{};
        strftime(day, sizeof day, "%Y-%m-%d", localtime_r(&now, &local));
        return std::string(day);
    }();
    EXPECT_NE(out.find(today, out.find("\nanna ")), std::string::npos)
        << "when paired and last seen:\n" << out;

    ASSERT_EQ(pairCommand({"--unpair", "anna"}, out), 0) << out;
    EXPECT_EQ(out, "Unpaired anna: 1 browser, signed out now.\n");
    // The command reaches the running console through its socket, so the open connection ends
    // without a restart. The session is tried again afterwards, since a closed socket alone could
    // simply be opened anew.
    EXPECT_TRUE(waitFor([&] { return hers.closed; }, &hers)) << "her open console ends at once";
    web_client::WebSocket again(port, "", origin());
    EXPECT_EQ(parsed(again.hello(anna))["type"], "signin") << "her session opens nothing any more";
    ASSERT_EQ(pairCommand({"--sysops"}, out), 0);
    EXPECT_EQ(out.find("anna"), std::string::npos) << out;
    EXPECT_EQ(pairCommand({"--unpair", "anna"}, out), 1);
    EXPECT_NE(out.find("no browser is paired for anna"), std::string::npos) << out;

    ASSERT_TRUE(WIFSIGNALED(stopWeb(SIGTERM)));
    // With no console running, the command changes the state file itself. Its message then lacks
    // the words about signing out, because no connection was open. The next console reads the file
    // and refuses the session.
    ASSERT_EQ(pairCommand({"--unpair", "sysop"}, out), 0) << out;
    EXPECT_EQ(out, "Unpaired sysop: 1 browser.\n") << "no console runs: the state file";
    startWeb(first);
    web_client::WebSocket back(port, "", origin());
    EXPECT_EQ(parsed(back.hello(sysop))["type"], "signin") << "a restarted console knows the sysop is unpaired";
    EXPECT_EQ(pairCommand({"--unpair", "bad\tname"}, out), 1);
    EXPECT_EQ(pairCommand({"--sysops", "extra"}, out), 1);
}

// The alert's link answers at once, with its page's code only; a bare /door/PID only shows.
TEST_F(WebConsoleCall, TheAlertsLinkAnswersWithItsCodeAndABareLinkOnlyShows)
{
    startWeb();
    const std::string urlFile = runtime + "/answer-url";
    const std::string alert = runtime + "/alert";
    // The script writes to a second name and then renames it, so the file appears under its real
    // name complete. The test waits for that name alone and could otherwise read an empty line.
    std::ofstream(alert) << "#!/bin/sh\necho \"$QUENDRIX_ANSWER_URL\" > " << urlFile << ".new && mv " << urlFile
                         << ".new " << urlFile << "\n";
    chmod(alert.c_str(), 0700);
    // The console is started before the door in this test, because the door needs the console's
    // address, with the port the kernel picked, to build the link.
    startDoor({{"QUENDRIX_PAGE_ALERT", alert}, {"QUENDRIX_WEB_URL", origin()}});
    web_client::WebSocket ws(port, "", origin());
    ASSERT_EQ(parsed(ws.hello(pair()))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE); }, &ws));
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(urlFile); }, &ws)) << "the alert ran";
    std::ifstream in(urlFile);
    std::string url;
    std::getline(in, url);
    const std::string prefix = origin() + "/door/" + std::to_string(doorPid) + "#answer=";
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    const std::string code = url.substr(prefix.size());

    ws.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    // The view is what a bare link does, and the second message carries a code of the right length
    // that was not given out. Neither may answer the page.
    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}, {"code", std::string(32, 'f')}}).dump());
    ASSERT_TRUE(waitFor([&] { return webErrors().find("wrong or used code") != std::string::npos; }, &ws)) << webErrors();
    // The log line shows that the code was looked at. The extra time lets an answer given by
    // mistake reach the door and come back as a changed state before that is checked.
    ws.pump(Millis(300));
    EXPECT_EQ(doorEntry(ws)["state"], "paging") << "a bare link and a wrong code answer nothing";

    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}, {"code", code}}).dump());
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws)["state"] == "in chat"; }, &ws)) << "the link's code answers at once";
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::GREETING); }, &ws));
    ws.sendText(json({{"type", "key"}, {"key", "k"}}).dump());
    // The key must stand in the pane's first row. An answer that typed a key of its own into the
    // chat would have pushed it down or to the right.
    EXPECT_TRUE(waitFor([&] { return callerScreen.glyph(3, 13) == "k"; }, &ws))
        << "the sysop's pane starts with the first key, no blank line:\n" << callerScreen.dump();
}

// curl's POST to URL, as a notification app's http action sends it: the status, a blank and
// the answer's body.
std::string curlPost(const std::string& url)
{
    // The quotes keep the shell from acting on characters in the address. The time limit ends a
    // request that gets no answer, so that the test fails and does not hang.
    const std::string command = "curl --silent --show-error --max-time 30 --request POST --data '' "
                                "--write-out ' %{http_code}' '" + url + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "no curl";
    std::string out;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    // curl writes the body first and then a blank and the status. The last blank is therefore the
    // one before the status, however many the body has: a body of Sent and a status of 200 give
    // the result 200 Sent.
    const size_t blank = out.rfind(' ');
    return blank == std::string::npos ? out : out.substr(blank + 1) + " " + out.substr(0, blank);
}

// An ntfy server's stand-in on a loopback port: takes one push and keeps its head.
class NtfyRecorder {
public:
    NtfyRecorder()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        // Bound to port 0, the socket gets a port from the kernel, and getsockname fills in which
        // one.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket listens and the other members have been made.
        thread_ = std::thread([this] { take(); });
    }
    ~NtfyRecorder()
    {
        // Wakes the thread if it still waits in accept4, because no push may have come. The
        // descriptor is closed after the join, or its number could be used again while the thread
        // still works with it.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/topic"; }
    // The value of the push's header NAME once it came; empty until then.
    std::string header(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        const size_t at = head_.find("\r\n" + name + ": ");
        if (at == std::string::npos) return {};
        // The line break before the name and the colon and blank behind it add four characters.
        // Looking for the line break keeps a match inside another header's value out. The name
        // must have the case in which it was sent.
        const size_t start = at + name.size() + 4;
        return head_.substr(start, head_.find("\r\n", start) - start);
    }

private:
    void take()
    {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::string text;
        char buffer[4096];
        while (text.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            // The text is kept up to and including the line break of the last header, so header
            // finds the end of that one as it does for the others. It is stored in one step under
            // the lock, so a reader sees either nothing or the complete head.
            head_ = text.substr(0, text.find("\r\n\r\n") + 2);
        }
        // The alert gets a proper answer. Without it the client would report a failed push, though
        // the headers were recorded.
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ssize_t ignored = write(fd, ok.data(), ok.size());
        (void)ignored;
        close(fd);
    }

    int listener_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    // Guards head_, which the thread writes and header reads from the test's thread.
    std::mutex mutex_;
    std::string head_;
};

// The notification's Busy button, end to end: the real ntfy example pushes the page with its
// buttons, and the Busy one's POST (as the phone's app sends it, here by curl) shows the caller
// "Back in 5 minutes" once, only by POST and only while the page rings; the browsers see who.
TEST_F(WebConsoleCall, TheNotificationsBusySendsTheReplyOnceWhileThePageRings)
{
    constexpr int REPLY_ROW = 19;
    startWeb();
    NtfyRecorder ntfy;
    startDoor({{"QUENDRIX_PAGE_ALERT", std::string(QUENDRIX_EXAMPLES) + "/alerts/quendrix-ntfy"},
               {"QUENDRIX_WEB_URL", origin()},
               {"NTFY_URL", ntfy.url()}});
    web_client::WebSocket ws(port, "", origin());
    ASSERT_EQ(parsed(ws.hello(pair()))["type"], "signedin");
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE); }, &ws));
    // The reason holds a comma, a semicolon and quotes, the characters that part the fields of an
    // ntfy Actions header. The checks on the header's shape below show that they do not get mixed
    // up with its buttons.
    typeCaller("Help, now; \"please\"\r");
    ASSERT_TRUE(waitFor([&] { return !ntfy.header("Actions").empty() && doorEntry(ws)["state"] == "paging"; }, &ws))
        << webErrors();
    const std::string actions = ntfy.header("Actions");
    const std::string door = origin() + "/door/" + std::to_string(doorPid);
    const std::string answerPrefix = "view, Answer, " + door + "#answer=";
    const std::string busyButton = "; http, Busy, ";
    const std::string posted = ", method=POST";
    ASSERT_TRUE(actions.starts_with(answerPrefix) && actions.ends_with(posted)) << actions;
    const size_t busyAt = actions.find(busyButton);
    ASSERT_NE(busyAt, std::string::npos) << actions;
    // The Busy button is the last one, so its address is what lies between the button's label and
    // the closing method. The length is the whole header less all that stands before and after it.
    const std::string url = actions.substr(busyAt + busyButton.size(), actions.size() - busyAt - busyButton.size() - posted.size());
    const std::string prefix = door + "/busy/";
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    ASSERT_EQ(url.size() - prefix.size(), 32u) << url;
    EXPECT_NE(actions.substr(answerPrefix.size(), 32), url.substr(prefix.size())) << "two codes";

    // The address is cut after the origin, since get takes a path. Opening the link, as a preview
    // in a messenger may do, must neither send the reply nor use up the code: the POST with the
    // same address still works below.
    EXPECT_EQ(web_client::get(port, url.substr(origin().size())).status, 405u) << "a prefetch sends nothing";
    EXPECT_EQ(curlPost(prefix + std::string(32, 'f')),
              "403 Refused: this Busy is used already, its page has ended, or its code is wrong.\n");
    EXPECT_NE(webErrors().find("a Busy for door " + std::to_string(doorPid) + " from 127.0.0.1 with a wrong"),
              std::string::npos) << webErrors();
    // The log names the door and where the request came from, but the real code must not be in it,
    // or whoever reads the log could use the button.
    EXPECT_EQ(webErrors().find(url.substr(prefix.size())), std::string::npos) << "the code is never logged";
    ws.pump(Millis(300));
    EXPECT_EQ(callerScreen.rowText(REPLY_ROW), "") << "nothing reached the caller yet:\n" << callerScreen.dump();

    EXPECT_EQ(curlPost(url), "200 Sent to the caller: Back in 5 minutes.\n");
    EXPECT_TRUE(waitFor([&] { return callerScreen.rowText(REPLY_ROW) == "   Back in 5 minutes"; }, &ws))
        << callerScreen.dump();
    EXPECT_TRUE(waitFor([&] { return doorEntry(ws)["reply"] == json({{"by", "notification"}, {"text", "Back in 5 minutes"}}); }, &ws))
        << doorEntry(ws).dump();
    EXPECT_EQ(doorEntry(ws)["state"], "paging") << "the page rings on";
    // The page still rings here, so the refusal comes from the used code. After the answer below
    // the page has ended, which is a reason of its own.
    EXPECT_EQ(curlPost(url).substr(0, 4), "403 ") << "the code works once";

    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::CHAT_TITLE); }, &ws));
    EXPECT_EQ(curlPost(url).substr(0, 4), "403 ") << "nor once the page has ended";
}

// A thousand idle connections under a small descriptor limit: the console neither spins nor
// keeps a signed-in browser out.
TEST_F(WebConsoleCall, IdleConnectionsNeverKeepASignedInBrowserOut)
{
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    // The thousand sockets, the pipes and the files of the test itself need room below the hard
    // limit, hence the margin. The soft limit is raised to the hard one, which needs no special
    // rights.
    if (own.rlim_max < 1200) GTEST_SKIP() << "the test's own descriptor limit is too small for 1,000 connections";
    const rlimit raised{own.rlim_max, own.rlim_max};
    setrlimit(RLIMIT_NOFILE, &raised);
    // Runs in the child, so the test keeps its own raised limit. The hard limit is lowered as
    // well, and a console without special rights cannot raise it again. With 256 descriptors it
    // cannot hold a thousand connections at once.
    startWeb(0, {}, [] {
        const rlimit small{256, 256};
        setrlimit(RLIMIT_NOFILE, &small);
    });
    const std::string session = pair();
    std::vector<int> idle;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 1000; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // connect returns once the kernel has set up the connection, which can be before the
        // console accepts it. The sockets stay open and send nothing, so each one counts as a
        // connection that has not signed in.
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << i;
        idle.push_back(fd);
    }
    auto cpuTicks = [&] {
        std::ifstream in("/proc/" + std::to_string(webPid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The program's name stands in brackets and may contain blanks, so counting begins behind
        // the last bracket. Two characters further on is field 3, the state, and the loop runs to
        // field 15, adding up fields 14 and 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i >= 14) ticks += std::stoll(field);  // utime, stime
        }
        return ticks;
    };
    // Connects after all the idle ones, so the console has to make room for it.
    web_client::WebSocket browser(port, "", origin());
    ASSERT_FALSE(browser.refused);
    EXPECT_EQ(parsed(browser.hello(session))["type"], "signedin") << webErrors();
    EXPECT_TRUE(waitFor([&] { return lastOfType(browser, "doors") != nullptr; }, &browser));
    const long long before = cpuTicks();
    // Nothing is pumped or sent during these two seconds, so the ticks counted are what the idle
    // connections alone cost.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long used = cpuTicks() - before;
    // The limit is half a second of processor time: at 100 ticks a second fewer than 50 are
    // allowed, while a loop that spins on a full descriptor table would use close to 200.
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "CPU ticks in 2 s with 1,000 idle connections";
    const std::string log = webErrors();
    EXPECT_NE(log.find("connections have not signed in"), std::string::npos) << log;
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 10) << "rate limited:\n" << log;
    for (int fd : idle) close(fd);
    // The limit belongs to the whole test process, so it is put back for the tests that follow.
    // The sockets are closed first.
    setrlimit(RLIMIT_NOFILE, &own);
}

// The README's nginx block as a sysop copies it: only its names, ports and certificate changed.
std::string readmeNginxBlock(unsigned short listen, unsigned short console, const std::string& cert,
                             const std::string& key)
{
    const std::string readme = DoorDirectory::readFile(QUENDRIX_README);
    const size_t intro = readme.find("With nginx");
    const size_t start = readme.find("    server {\n", intro);
    // The block is indented by four blanks, so this finds its own closing bracket and passes over
    // those of the nested blocks, which stand further in. The end mark is seven characters long,
    // hence the 7 below.
    const size_t end = readme.find("\n    }\n", start);
    if (intro == std::string::npos || start == std::string::npos || end == std::string::npos) return "";
    std::string block;
    std::istringstream lines(readme.substr(start, end + 7 - start));
    // Takes off the four blanks of the indent. The min is for shorter lines, such as empty ones,
    // where substr would throw if it started behind the end.
    for (std::string line; std::getline(lines, line);) block += line.substr(std::min<size_t>(4, line.size())) + "\n";
    auto replace = [&block](const std::string& from, const std::string& to) {
        const size_t at = block.find(from);
        if (at == std::string::npos) return false;
        block.replace(at, from.size(), to);
        return true;
    };
    // The replacements are chained, so the first text that is missing stops them and the result is
    // empty. A README whose block has changed then fails the test, where nginx would otherwise
    // start with the real ports or certificate paths.
    const bool changed = replace("listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(listen) + " ssl;") &&
                         replace("server_name bbs.example.org;", "server_name 127.0.0.1;") &&
                         replace("/etc/letsencrypt/live/bbs.example.org/fullchain.pem", cert) &&
                         replace("/etc/letsencrypt/live/bbs.example.org/privkey.pem", key) &&
                         replace("proxy_pass http://127.0.0.1:8023;", "proxy_pass http://127.0.0.1:" +
                                                                          std::to_string(console) + ";");
    return changed ? block : "";
}

// A browser's WebSocket through the proxy, over TLS: its first message, and the messages that
// follow until COUNT have come or it closes. REFUSAL says why the connection failed, if it did.
std::vector<std::string> throughProxy(unsigned short port, const std::string& first, size_t count,
                                      std::string& refusal)
{
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    // The certificate is made by the test and signed by itself, so a check against known
    // authorities would fail.
    tls.set_verify_mode(asio::ssl::verify_none);  // the test's own certificate
    web_client::websocket::stream<web_client::beast::ssl_stream<web_client::beast::tcp_stream>> ws(io, tls);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> got;
    web_client::beast::error_code fault;
    web_client::beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(20));
    web_client::beast::get_lowest_layer(ws).connect(
        web_client::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), fault);
    if (!fault) ws.next_layer().handshake(asio::ssl::stream_base::client, fault);
    // Must be set before the WebSocket handshake, which sends the request with this header. The
    // origin names the proxy's port, as a browser's would, and that is what the console compares
    // with the Host it is passed.
    ws.set_option(web_client::websocket::stream_base::decorator([host](web_client::websocket::request_type& request) {
        request.set(web_client::http::field::origin, "https://" + host);
    }));
    if (!fault) ws.handshake(host, "/ws", fault);
    // Settled when the handshake is over: it reports a failed connection, TLS handshake or
    // upgrade. A connection that closes later leaves it alone and shows in fewer messages than
    // asked for.
    refusal = fault ? fault.message() : "";
    if (fault) return got;
    ws.write(asio::buffer(first), fault);
    while (!fault && got.size() < count) {
        web_client::beast::flat_buffer buffer;
        ws.read(buffer, fault);
        if (!fault) got.push_back(web_client::beast::buffers_to_string(buffer.data()));
    }
    return got;
}

// The README's nginx block on a port other than 443: the WebSocket gets through, and the same
// block with `Host $host` (the port dropped) is refused, with the hint on the console's log.
TEST_F(WebConsoleCall, TheReadmesNginxBlockCarriesTheConsoleOnAnyPort)
{
    if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "Debian's nginx is not installed (scripts/install-packages)";
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE); }));
    // Chosen before the console starts, because the public address it is given names the proxy's
    // port.
    const unsigned short proxyPort = freePort();
    startWeb(freePort(), {{"QUENDRIX_WEB_URL", "https://127.0.0.1:" + std::to_string(proxyPort)}});
    const std::string cert = runtime + "/cert.pem";
    const std::string key = runtime + "/key.pem";
    const std::string openssl = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(openssl.c_str()), 0) << openssl;
    const std::string block = readmeNginxBlock(proxyPort, port, cert, key);
    ASSERT_FALSE(block.empty()) << "the README's nginx block is not as this test knows it";
    // The second half of the test swaps this very line, so it must be there under exactly this
    // name.
    ASSERT_NE(block.find("proxy_set_header Host $http_host;"), std::string::npos) << block;

    const std::string prefix = runtime + "/nginx";
    auto nginxLog = [&] {
        std::ifstream in(prefix + "/error.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Writes a whole configuration around the server block, with log, pid file and temporary
    // directories under the test's own directory, so that nginx needs nothing that belongs to the
    // system. With daemon off nginx stays the spawned child, whose pid can be signalled and
    // reaped. Run as root, its workers keep that user, because others cannot enter the directory
    // mkdtemp made. Each call writes the file anew.
    auto runNginx = [&](const std::string& server) {
        std::filesystem::create_directories(prefix + "/temp");
        std::ofstream(prefix + "/nginx.conf")
            << (geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes 1;\npid " << prefix
            << "/nginx.pid;\nerror_log " << prefix << "/error.log;\nevents {}\nhttp {\n access_log off;\n"
            << " client_body_temp_path " << prefix << "/temp/body;\n proxy_temp_path " << prefix << "/temp/proxy;\n"
            << " fastcgi_temp_path " << prefix << "/temp/fastcgi;\n uwsgi_temp_path " << prefix << "/temp/uwsgi;\n"
            << " scgi_temp_path " << prefix << "/temp/scgi;\n"
            << server << "}\n";
        pid_t nginx = spawnProgram("/usr/sbin/nginx", {"-e", prefix + "/error.log", "-p", prefix, "-c",
                                                        prefix + "/nginx.conf"},
                                   {"PATH=/usr/sbin:/usr/bin:/bin"}, [] {
                                       int null = open("/dev/null", O_RDWR);
                                       dup2(null, 0);
                                       dup2(null, 1);
                                   });
        // A connection that succeeds shows that something listens on the port. The check below
        // adds that nginx has not exited meanwhile, for instance over an error in its
        // configuration.
        EXPECT_TRUE(waitFor([&] {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(proxyPort);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            return up;
        })) << "nginx did not start";
        EXPECT_EQ(waitpid(nginx, nullptr, WNOHANG), 0) << "nginx ended: " << nginxLog();
        return nginx;
    };
    auto stopNginx = [](pid_t nginx) {
        kill(nginx, SIGTERM);
        // Waiting for the end also frees the port, which the second nginx needs.
        waitpid(nginx, nullptr, 0);
    };

    pid_t nginx = runNginx(block);
    std::string refusal;
    // Two messages are asked for: the answer to the pairing, and the list of doors that follows
    // unasked. The second one shows that the connection goes on carrying what the console sends by
    // itself.
    const std::vector<std::string> got =
        throughProxy(proxyPort, R"({"type":"pair","code":")" + pairCode + "\"}", 2, refusal);
    // Stopped before anything is asserted. A failed ASSERT leaves the test at once, and TearDown
    // knows the door and the console but not nginx.
    stopNginx(nginx);
    ASSERT_EQ(refusal, "") << nginxLog() << webErrors();
    ASSERT_EQ(got.size(), 2u) << webErrors();
    EXPECT_EQ(parsed(got[0])["type"], "signedin") << got[0];
    EXPECT_EQ(parsed(got[1])["type"], "doors") << got[1];
    EXPECT_NE(got[1].find("JANE DOE"), std::string::npos) << got[1];

    std::string dropsThePort = block;
    // The 10 is the length of the variable's name being replaced. With the other variable nginx
    // passes the host without its port, which then differs from the origin the browser sends.
    dropsThePort.replace(dropsThePort.find("$http_host"), 10, "$host");
    nginx = runNginx(dropsThePort);
    throughProxy(proxyPort, "{}", 1, refusal);
    stopNginx(nginx);
    EXPECT_NE(refusal, "") << "with Host $host the console refuses the WebSocket";
    EXPECT_NE(webErrors().find("Host $http_host"), std::string::npos) << webErrors();
}

// Another local user cannot get a pairing address, even when the sysop has opened the state
// directory and the socket to everyone by mistake: the console asks the peer who it is.
TEST_F(WebConsoleCall, AnotherUserGetsNoPairingAddress)
{
    test_support::OtherUser stranger;
    // Acting as another user needs rights that not every test run has, so the test is skipped
    // where they are missing, with the reason shown.
    if (!stranger.ready()) GTEST_SKIP() << stranger.whyNot();
    startWeb();
    const std::string state = runtime + "/state/quendrix";
    const std::string socket = host::pairingSocketPath(state);
    auto ask = [&] {
        return stranger.output([&] {
            std::string address, error;
            return host::askForPairing(socket, "mallory", address, error) ? "address " + address : "refused: " + error;
        });
    };
    EXPECT_TRUE(ask().starts_with("refused: ")) << "the private state directory keeps it out";
    // Search permission on each directory of the path and write permission on the socket are what
    // connect needs on Linux. With both granted the file system no longer stands in the way, so
    // the refusal below must come from the console's own check of the peer.
    for (const std::string& opened : {runtime, runtime + "/state", state}) chmod(opened.c_str(), 0711);
    chmod(socket.c_str(), 0666);
    const std::string answer = ask();
    EXPECT_TRUE(answer.starts_with("refused: ")) << answer;
    EXPECT_EQ(answer.find("/pair#"), std::string::npos) << answer;
    // The uid in the log tells the sysop who asked. It is compared with the one the request was
    // really made under.
    EXPECT_TRUE(waitFor([&] { return webErrors().find("a pairing asked for by another user (uid " +
                                                      std::to_string(stranger.uid()) + ")") != std::string::npos; }))
        << webErrors();
}

}  // namespace
