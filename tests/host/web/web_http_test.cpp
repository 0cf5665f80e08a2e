#include "host/web/web_http.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using Clock = host::WebSessions::Clock;

std::string header(const host::HttpAnswer& answer, const std::string& name)
{
    for (const auto& [key, value] : answer.headers) {
        if (key == name) return value;
    }
    return {};
}

class WebHttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        access.token = std::string(64, 'a');
        std::ofstream(root.file("index.html")) << "<html>the console</html>";
        std::ofstream(root.file("console.js")) << "// js";
        std::ofstream(root.file("secret.txt")) << "never served";
    }
    host::HttpAnswer get(const std::string& target, const std::string& cookie = {}, bool secure = false)
    {
        return host::answerHttp(host::HttpAsk{"GET", target, cookie, secure}, access, root.path(), now);
    }
    // Logs in; the cookie header a browser would send back.
    std::string login()
    {
        const host::HttpAnswer answer = get("/?token=" + access.token);
        const std::string set = header(answer, "Set-Cookie");
        return set.substr(0, set.find(';'));
    }

    test_support::TempDir root;
    host::WebAccess access;
    Clock::time_point now{};
};

TEST_F(WebHttp, TheTokenSetsTheSessionCookieAndLeavesTheAddressBar)
{
    host::HttpAnswer answer = get("/?token=" + access.token);
    EXPECT_EQ(answer.status, 303u);
    EXPECT_EQ(header(answer, "Location"), "/");
    const std::string cookie = header(answer, "Set-Cookie");
    EXPECT_TRUE(cookie.starts_with("quendrix_session=")) << cookie;
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP";
    EXPECT_EQ(cookie.find(access.token), std::string::npos) << "the session id is not the token";
    EXPECT_NE(header(get("/?token=" + access.token, "", true), "Set-Cookie").find("; Secure"), std::string::npos);
    EXPECT_EQ(header(get("/door/4321?token=" + access.token), "Location"), "/door/4321") << "an alert's link";
}

TEST_F(WebHttp, AWrongTokenIsRefusedAndSlowedDown)
{
    for (const std::string& target : {"/?token=" + std::string(64, 'b'), std::string("/?token="), std::string("/?token=a"),
                                     "/?token=" + access.token + "a"}) {
        host::HttpAnswer answer = get(target);
        EXPECT_EQ(answer.status, 403u) << target;
        EXPECT_TRUE(answer.wrongToken) << target;
        EXPECT_EQ(header(answer, "Set-Cookie"), "") << target;
    }
    EXPECT_EQ(access.sessions.size(), 0u);
}

TEST_F(WebHttp, WithoutASessionThePageIsNotShown)
{
    for (const std::string& cookie : {std::string(), std::string("quendrix_session=") + std::string(64, 'c'),
                                     std::string("quendrix_session=") + access.token}) {
        for (const char* path : {"/", "/door/1234"}) {
            host::HttpAnswer answer = get(path, cookie);
            EXPECT_EQ(answer.status, 403u) << path << " " << cookie;
            EXPECT_EQ(answer.body.find("the console</html>"), std::string::npos);
            EXPECT_NE(answer.body.find("token"), std::string::npos) << "says to open it with the token";
        }
    }
}

TEST_F(WebHttp, WithASessionThePageIsShown)
{
    const std::string cookie = login();
    for (const char* path : {"/", "/door/1234"}) {
        host::HttpAnswer answer = get(path, cookie);
        EXPECT_EQ(answer.status, 200u) << path;
        EXPECT_EQ(answer.body, "<html>the console</html>");
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    }
    now += host::WebSessions::IDLE_LIMIT + std::chrono::hours(1);
    EXPECT_EQ(get("/", cookie).status, 403u) << "expired";
}

TEST_F(WebHttp, ServesOnlyItsOwnFiles)
{
    EXPECT_EQ(get("/console.js").body, "// js") << "no data in it: no session needed";
    EXPECT_EQ(get("/console.js").contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(get("/console.css").status, 404u) << "missing from the web root";
    const std::string cookie = login();
    for (const char* path : {"/secret.txt", "/index.html", "/../secret.txt", "/door/", "/door/12a", "/door/1/2"}) {
        EXPECT_EQ(get(path, cookie).status, 404u) << path;
    }
    host::HttpAnswer post = host::answerHttp(host::HttpAsk{"POST", "/", cookie, false}, access, root.path(), now);
    EXPECT_EQ(post.status, 405u);
}

TEST_F(WebHttp, EveryAnswerForbidsForeignContentAndCaching)
{
    bool csp = false, nosniff = false, noStore = false;
    for (const auto& [name, value] : host::commonHeaders()) {
        csp = csp || (name == "Content-Security-Policy" && value == "default-src 'self'; connect-src 'self'");
        nosniff = nosniff || (name == "X-Content-Type-Options" && value == "nosniff");
        noStore = noStore || (name == "Cache-Control" && value == "no-store");
    }
    EXPECT_TRUE(csp && nosniff && noStore);
}

}  // namespace
