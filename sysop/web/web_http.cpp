// A request's path reaches the file system only as one plain name of a few known kinds, and
// only a regular file is read, opened without blocking: a FIFO or a device put in the web
// root cannot hold the server.
#include "sysop/web/web_http.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/view/cp437.h"

namespace host {
namespace {

struct FileKind {
    std::string_view extension;
    std::string_view type;
};

// Entries 0 and 1 are also taken by position: answerHttp uses the first for the page's type and
// the second for the generated module's.
constexpr FileKind FILE_KINDS[] = {
    {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
    {".png", "image/png"},                 {".ico", "image/x-icon"},
    {".json", "application/json"},
};

constexpr size_t FILE_MAX = 4 * 1024 * 1024;

// The console's page: /, /pair and /door/PID.
bool pagePath(std::string_view path)
{
    if (path == "/" || path == "/pair") return true;
    // "/door/" is 6 characters, so size 6 means no PID, and 16 leaves room for ten digits, as many
    // as 2147483647 has. "/door/123" passes; "/door/12a" fails in the loop below.
    if (!path.starts_with("/door/") || path.size() == 6 || path.size() > 16) return false;
    for (char ch : path.substr(6)) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

// "/name.ext" with a name of lower-case letters, digits, '-' and '_': its kind, or null.
const FileKind* staticFile(std::string_view path)
{
    if (!path.starts_with('/')) return nullptr;
    const std::string_view name = path.substr(1);
    // The first dot counts, not the last: "/app.min.js" gives ".min.js", which no kind matches,
    // and "/.html" has its dot at 0 and is refused.
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos) return nullptr;
    for (char ch : name.substr(0, dot)) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_')) return nullptr;
    }
    for (const FileKind& kind : FILE_KINDS) {
        if (name.substr(dot) == kind.extension) return &kind;
    }
    return nullptr;
}

bool readRegularFile(const std::string& path, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status{};
    // Kind and size are asked of the open descriptor, so they belong to the very file read below,
    // even when the path is replaced meanwhile.
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<size_t>(status.st_size) <= FILE_MAX;
    text.clear();
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
        // A file may grow after fstat, so the limit is checked again after each chunk.
        ok = text.size() <= FILE_MAX;
    }
    close(fd);
    return ok;
}

HttpAnswer notFound()
{
    HttpAnswer answer;
    answer.status = 404;
    answer.body = "Not here.\n";
    return answer;
}

HttpAnswer fileAnswer(const std::string& webRoot, std::string_view file, std::string_view type)
{
    HttpAnswer answer;
    // Missing, unreadable, too large or not a regular file: the browser gets the same 404.
    if (!readRegularFile(webRoot + "/" + std::string(file), answer.body)) return notFound();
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

// Without a '?' find gives npos and substr takes the whole target. The result views the caller's
// text and lasts no longer than it.
std::string_view targetPath(std::string_view target) { return target.substr(0, target.find('?')); }

std::string cp437Module()
{
    std::string text = "export const CP437 = [";
    for (int byte = 0; byte < 256; ++byte) {
        std::string glyph;
        appendUtf8(glyph, cp437ToUnicode(static_cast<uint8_t>(byte)));
        // Byte 1 is preceded by a comma and a space, byte 16 by a comma and a new line, so a row
        // holds sixteen glyphs. JSON quoting deals with the quote and the backslash, and dump's
        // last argument turns what is not ASCII into escapes.
        text += std::string(byte == 0 ? "" : ",") + (byte % 16 == 0 ? "\n  " : " ") +
                nlohmann::json(glyph).dump(-1, ' ', true);
    }
    return text + "\n];\n";
}

// HEAD gets the same answer as GET, body included; HttpSession's answer drops the body when it
// sends.
HttpAnswer answerHttp(std::string_view method, std::string_view target, const std::string& webRoot)
{
    if (method != "GET" && method != "HEAD") {
        HttpAnswer answer;
        answer.status = 405;
        answer.headers.emplace_back("Allow", "GET, HEAD");
        answer.body = "GET only.\n";
        return answer;
    }
    const std::string_view path = targetPath(target);
    if (pagePath(path)) return fileAnswer(webRoot, "index.html", FILE_KINDS[0].type);
    if (path == "/cp437.js") {
        HttpAnswer answer;
        answer.contentType = FILE_KINDS[1].type;
        answer.body = cp437Module();
        return answer;
    }
    if (path == "/index.html") return notFound();  // the page has its own addresses
    if (const FileKind* kind = staticFile(path)) return fileAnswer(webRoot, path.substr(1), kind->type);
    return notFound();
}

}  // namespace host
