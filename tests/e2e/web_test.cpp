// The sysop answers from a browser: the real door in the background with its caller on a
// socket pair and its console on a socket, the real `quendrix web` beside it, and a real
// HTTP and WebSocket client in place of the browser.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "host/attach/attach_protocol.h"
#include "host/attach/door_connection.h"
#include "host/web/door_fan_out.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/door_steps.h"
#include "tests/e2e/spawn.h"
#include "tests/e2e/vt_screen.h"
#include "tests/e2e/web_client.h"

namespace {

using nlohmann::json;

// The binary at BINARY with the words, its environment that of the test but for what is given,
// set up in the child by PREPARE.
pid_t spawnQuendrix(const std::vector<std::string>& words, const std::map<std::string, std::string>& settings,
                    const std::function<void()>& prepare)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("QUENDRIX_") || entry.starts_with("XDG_")) continue;
        env.emplace_back(entry);
    }
    for (const auto& [key, value] : settings) env.push_back(key + "=" + value);
    return spawnProgram(QUENDRIX_BINARY, words, std::move(env), prepare);
}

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
        settings = {{"XDG_RUNTIME_DIR", runtime}, {"XDG_CONFIG_HOME", runtime + "/config"}, {"HOME", runtime},
                    {"LC_ALL", "C.UTF-8"}};
    }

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

    void startDoor()
    {
        std::map<std::string, std::string> door = settings;
        door["QUENDRIX_COM1"] = "fd:3";
        door["QUENDRIX_DRIVE_C"] = directory.path().string();
        door["TERM"] = "xterm-256color";
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        caller = ends[0];
        const std::string where = directory.path().string();
        doorPid = spawnQuendrix({}, door, [&] {
            if (chdir(where.c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            dup2(ends[1], 3);
        });
        close(ends[1]);
        const std::string socket = runtime + "/quendrix/" + std::to_string(doorPid) + ".sock";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(socket); })) << "the door's socket never came";
    }

    // `quendrix web` on a free loopback port; its first line is the address with the token.
    void startWeb()
    {
        int out[2] = {-1, -1};
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        webOut = out[0];
        const std::string errPath = runtime + "/web.err";
        webPid = spawnQuendrix({"web", "--listen", "127.0.0.1:0", "--web-root", runtime + "/www"}, settings, [&] {
            int null = open("/dev/null", O_RDWR);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 0);
            dup2(out[1], 1);
            dup2(err, 2);
        });
        close(out[1]);
        std::string line;
        ASSERT_TRUE(waitFor([&] {
            char buffer[512];
            pollfd one{webOut, POLLIN, 0};
            if (poll(&one, 1, 0) == 1) {
                ssize_t n = read(webOut, buffer, sizeof buffer);
                if (n > 0) line.append(buffer, static_cast<size_t>(n));
            }
            return line.find('\n') != std::string::npos;
        })) << "quendrix web printed no address";
        const std::string prefix = "http://127.0.0.1:";
        ASSERT_TRUE(line.starts_with(prefix)) << line;
        port = static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));
        token = line.substr(line.find("?token=") + 7);
        token.pop_back();
        ASSERT_EQ(token.size(), 64u) << line;
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    // The session cookie the token login sets, as the browser sends it back.
    std::string login()
    {
        web_client::Reply reply = web_client::get(port, "/?token=" + token);
        const std::string set(reply.response[web_client::http::field::set_cookie]);
        return set.substr(0, set.find(';'));
    }

    // Reads the caller's side and pumps the WebSocket (when given) until the condition holds.
    bool waitFor(const std::function<bool()>& condition, web_client::WebSocket* ws = nullptr)
    {
        auto deadline = std::chrono::steady_clock::now() + WAIT_DEFAULT;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (ws != nullptr) ws->pump(Millis(10));
            pollfd one{caller, POLLIN, 0};
            if (caller >= 0 && poll(&one, 1, ws != nullptr ? 0 : 10) == 1) {
                char buffer[65536];
                ssize_t n = read(caller, buffer, sizeof buffer);
                if (n > 0) callerScreen.feedCp437(std::string_view(buffer, static_cast<size_t>(n)));
            }
        }
        return true;
    }

    // The last doors message's entry for the door, or null.
    json doorEntry(const web_client::WebSocket& ws) const
    {
        for (auto it = ws.messages.rbegin(); it != ws.messages.rend(); ++it) {
            if (it->binary) continue;
            json message = json::parse(it->data);
            if (message["type"] != "doors") continue;
            for (const json& door : message["doors"]) {
                if (door["pid"] == doorPid) return door;
            }
            return nullptr;
        }
        return nullptr;
    }

    // The last message of the type, or null.
    static json lastOfType(const web_client::WebSocket& ws, const std::string& type)
    {
        for (auto it = ws.messages.rbegin(); it != ws.messages.rend(); ++it) {
            if (!it->binary && json::parse(it->data)["type"] == type) return json::parse(it->data);
        }
        return nullptr;
    }

    // The door's screen as the frames the browser got draw it.
    static bool screenShows(const web_client::WebSocket& ws, char32_t glyph)
    {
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

    void typeCaller(std::string_view bytes) { ASSERT_EQ(write(caller, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    DoorDirectory directory;
    std::string runtime;
    std::map<std::string, std::string> settings;
    pid_t doorPid = -1;
    pid_t webPid = -1;
    int caller = -1;
    int webOut = -1;
    unsigned short port = 0;
    std::string token;
    VtScreen callerScreen{25, 80};
};

TEST_F(WebConsoleCall, OnlyTheTokensHolderGetsInAndOnlyFromTheConsolesOwnPage)
{
    startDoor();
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE); }));
    startWeb();
    web_client::Reply stranger = web_client::get(port, "/");
    EXPECT_EQ(stranger.status, 403u);
    EXPECT_EQ(stranger.body.find("JANE"), std::string::npos);
    EXPECT_EQ(stranger.body.find("console page"), std::string::npos);
    EXPECT_EQ(web_client::get(port, "/?token=" + std::string(64, '0')).status, 403u);

    web_client::Reply login = web_client::get(port, "/?token=" + token);
    EXPECT_EQ(login.status, 303u);
    EXPECT_EQ(login.response[web_client::http::field::location], "/");
    const std::string cookie(login.response[web_client::http::field::set_cookie]);
    EXPECT_TRUE(cookie.starts_with("quendrix_session=")) << cookie;
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
    const std::string session = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(web_client::get(port, "/", {{"Cookie", session}}).body, "<html>console page</html>");

    web_client::WebSocket otherSite(port, session, "http://evil.example");
    EXPECT_TRUE(otherSite.refused) << "another site's page may not drive the console";
    EXPECT_EQ(web_client::upgrade(port, session, "http://evil.example").status, 403u);
    web_client::WebSocket noSession(port, "", origin());
    EXPECT_TRUE(noSession.refused);
    EXPECT_EQ(web_client::upgrade(port, "", origin()).status, 403u);
    EXPECT_EQ(web_client::upgrade(port, session, origin()).status, 101u) << "the same request, from the own page";
    web_client::WebSocket own(port, session, origin());
    ASSERT_FALSE(own.refused);
    ASSERT_TRUE(waitFor([&] { return doorEntry(own) != nullptr; }, &own));
    EXPECT_EQ(doorEntry(own)["caller"], "JANE DOE");
    EXPECT_EQ(doorEntry(own)["state"], "waiting for a reason");

    own.sendText("{\"type\":");
    ASSERT_TRUE(waitFor([&] { return lastOfType(own, "error") != nullptr; }, &own)) << "a broken message: an error";
    EXPECT_FALSE(own.closed);
    own.sendText(R"({"type":"leave","pad":")" + std::string(70000, 'x') + "\"}");
    EXPECT_TRUE(waitFor([&] { return own.closed; }, &own)) << "a huge frame closes the connection";
}

TEST_F(WebConsoleCall, ThePageShowsWithItsReasonAndIsAnsweredFromTheBrowser)
{
    startDoor();
    startWeb();
    web_client::WebSocket ws(port, login(), origin());
    ASSERT_FALSE(ws.refused);
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::PAGE_TITLE) && doorEntry(ws) != nullptr; }, &ws));
    typeCaller("Help with the board\r");
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws) != nullptr && doorEntry(ws)["state"] == "paging"; }, &ws));
    EXPECT_EQ(doorEntry(ws)["reason"], "Help with the board");
    EXPECT_EQ(doorEntry(ws)["node"], 1);
    EXPECT_GT(doorEntry(ws)["since"].get<int64_t>(), 1700000000);
    ASSERT_TRUE(waitFor([&] { return lastOfType(ws, "pages") != nullptr && !lastOfType(ws, "pages")["pages"].empty(); }, &ws));
    EXPECT_EQ(lastOfType(ws, "pages")["pages"][0]["reason"], "Help with the board");
    EXPECT_EQ(lastOfType(ws, "pages")["pages"][0]["answered"], false);

    ws.sendText(json({{"type", "answer"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(waitFor([&] { return lastOfType(ws, "viewing") != nullptr; }, &ws));
    ASSERT_TRUE(waitFor([&] { return callerScreen.contains(fixture::CHAT_TITLE); }, &ws)) << "Answer opens the chat";
    ASSERT_TRUE(waitFor([&] { return doorEntry(ws)["state"] == "in chat"; }, &ws));
    ASSERT_TRUE(waitFor([&] { return lastOfType(ws, "pages")["pages"][0]["answered"] == true; }, &ws));
    ASSERT_TRUE(waitFor([&] { return screenShows(ws, U'S'); }, &ws)) << "the door's screen in the browser";

    ws.sendText(json({{"type", "key"}, {"code", 0x2348}}).dump());  // H, on the line after the answering Enter
    EXPECT_TRUE(waitFor([&] { return callerScreen.rowText(14).find("H") != std::string::npos; }, &ws))
        << "the browser's key reaches the caller:\n" << callerScreen.dump();
    typeCaller("Q");
    EXPECT_TRUE(waitFor([&] { return screenShows(ws, U'Q'); }, &ws)) << "the caller's key reaches the browser";

    // A terminal's `quendrix attach` takes the console over; a new view takes it back.
    std::string error;
    const int terminal = host::connectToDoor(runtime + "/quendrix/" + std::to_string(doorPid) + ".sock", error);
    ASSERT_GE(terminal, 0) << error;
    EXPECT_TRUE(waitFor([&] { return lastOfType(ws, "taken") != nullptr; }, &ws));
    close(terminal);
    const size_t before = ws.messages.size();
    ws.sendText(json({{"type", "view"}, {"pid", doorPid}}).dump());
    ASSERT_TRUE(waitFor([&] { return ws.messages.size() > before + 1 && ws.messages.back().binary; }, &ws));
    EXPECT_EQ(json::parse(ws.messages[before].data)["type"], "viewing");

    close(caller);
    caller = -1;
    EXPECT_TRUE(waitFor([&] { return lastOfType(ws, "ended") != nullptr; }, &ws)) << "the viewed door ended";
    EXPECT_TRUE(waitFor([&] { return doorEntry(ws) == nullptr; }, &ws));
}

}  // namespace
