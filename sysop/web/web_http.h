// The console's answers to plain HTTP requests, apart from the library that carries them: the
// one page (at /, /door/PID and /pair), the page's static files from the web root, and the
// code page 437 table made from the C++ one. Nothing in a request is secret or read: no
// cookie, no query; signing in happens on the WebSocket.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct HttpAnswer {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides those of every answer
};

// The headers every answer carries.
std::vector<std::pair<std::string, std::string>> commonHeaders();

// The path of a target, without its query.
std::string_view targetPath(std::string_view target);

// `export const CP437 = [...]`: the glyph of each byte, as the sysop's terminal draws it.
std::string cp437Module();

HttpAnswer answerHttp(std::string_view method, std::string_view target, const std::string& webRoot);

}  // namespace host
