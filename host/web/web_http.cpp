// Only a fixed list of files is ever read from the web root: no part of a request's path
// reaches the file system.
#include "host/web/web_http.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "host/web/web_token.h"

namespace host {
namespace {

struct StaticFile {
    std::string_view path;
    std::string_view file;
    std::string_view type;
};

constexpr StaticFile STATIC_FILES[] = {
    {"/console.js", "console.js", "text/javascript; charset=utf-8"},
    {"/console.css", "console.css", "text/css; charset=utf-8"},
};

constexpr std::string_view NO_SESSION_PAGE = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>QUENDRIx console</title></head>
<body><h1>QUENDRIx console</h1>
<p>Open this console with the address that <code>quendrix web</code> printed when it started: it holds the access token.</p>
</body></html>
)";

constexpr std::string_view WRONG_TOKEN_PAGE = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>QUENDRIx console</title></head>
<body><h1>Wrong token</h1>
<p>This is not the console's token. Open the address that <code>quendrix web</code> printed.</p>
</body></html>
)";

constexpr std::string_view HTML = "text/html; charset=utf-8";

// The value of NAME in a query; nothing when it is not there.
std::optional<std::string_view> queryValue(std::string_view target, std::string_view name)
{
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// The console's page: / and /door/PID.
bool pagePath(std::string_view path)
{
    if (path == "/") return true;
    if (!path.starts_with("/door/") || path.size() == 6 || path.size() > 16) return false;
    for (char ch : path.substr(6)) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

HttpAnswer fileAnswer(const std::string& webRoot, std::string_view file, std::string_view type)
{
    HttpAnswer answer;
    if (!readFile(webRoot + "/" + std::string(file), answer.body)) {
        answer.status = 404;
        answer.body = "The console's files are missing from " + webRoot + ".\n";
        return answer;
    }
    answer.contentType = type;
    return answer;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> commonHeaders()
{
    return {{"Content-Security-Policy", "default-src 'self'; connect-src 'self'"},
            {"X-Content-Type-Options", "nosniff"},
            {"Cache-Control", "no-store"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Frame-Options", "DENY"}};
}

std::string_view targetPath(std::string_view target) { return target.substr(0, target.find('?')); }

bool hasSession(WebAccess& access, std::string_view cookieHeader, WebSessions::Clock::time_point now)
{
    return access.sessions.valid(cookieValue(cookieHeader, SESSION_COOKIE), now);
}

HttpAnswer answerHttp(const HttpAsk& ask, WebAccess& access, const std::string& webRoot,
                      WebSessions::Clock::time_point now)
{
    HttpAnswer answer;
    if (ask.method != "GET" && ask.method != "HEAD") {
        answer.status = 405;
        answer.headers.emplace_back("Allow", "GET, HEAD");
        answer.body = "GET only.\n";
        return answer;
    }
    const std::string_view path = targetPath(ask.target);
    for (const StaticFile& file : STATIC_FILES) {
        if (path == file.path) return fileAnswer(webRoot, file.file, file.type);
    }
    if (!pagePath(path)) {
        answer.status = 404;
        answer.body = "Not here.\n";
        return answer;
    }
    if (const std::optional<std::string_view> token = queryValue(ask.target, "token")) {
        if (!sameSecret(*token, access.token)) {
            answer.status = 403;
            answer.contentType = HTML;
            answer.body = WRONG_TOKEN_PAGE;
            answer.wrongToken = true;
            return answer;
        }
        const std::string id = access.sessions.open(now);
        if (id.empty()) {
            answer.status = 503;
            answer.body = "No random bytes for a session; try again.\n";
            return answer;
        }
        // The token leaves the address bar.
        answer.status = 303;
        answer.headers.emplace_back("Location", std::string(path));
        answer.headers.emplace_back("Set-Cookie", sessionCookie(id, ask.secure));
        return answer;
    }
    if (!hasSession(access, ask.cookie, now)) {
        answer.status = 403;
        answer.contentType = HTML;
        answer.body = NO_SESSION_PAGE;
        return answer;
    }
    return fileAnswer(webRoot, "index.html", HTML);
}

}  // namespace host
