// A real HTTP and WebSocket client of `quendrix web` (Boost.Beast), for the end-to-end test
// and the bench: plain GETs, and a WebSocket whose messages are gathered while the caller
// runs the client's loop for a while.
#pragma once

#include <utility>  // before Asio 1.74, which uses std::exchange unincluded

// GCC 12 under AddressSanitizer takes a boost::optional inside Beast's response parser for
// uninitialised (a false positive of its -Wmaybe-uninitialized).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace web_client {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

struct Reply {
    unsigned status = 0;
    std::string body;
    http::response<http::string_body> response;
};

// One GET to 127.0.0.1:PORT with the headers given.
inline Reply get(unsigned short port, const std::string& target,
                 const std::vector<std::pair<std::string, std::string>>& headers = {})
{
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    http::write(stream, request);
    beast::flat_buffer buffer;
    Reply reply;
    http::read(stream, buffer, reply.response);
    reply.status = reply.response.result_int();
    reply.body = reply.response.body();
    return reply;
}

// The WebSocket upgrade request as plain HTTP, so the status of a refusal can be read.
inline Reply upgrade(unsigned short port, const std::string& cookie, const std::string& origin)
{
    std::vector<std::pair<std::string, std::string>> headers{{"Connection", "Upgrade"},
                                                             {"Upgrade", "websocket"},
                                                             {"Sec-WebSocket-Version", "13"},
                                                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    if (!cookie.empty()) headers.emplace_back("Cookie", cookie);
    if (!origin.empty()) headers.emplace_back("Origin", origin);
    return get(port, "/ws", headers);
}

struct Message {
    bool binary = false;
    std::string data;
};

class WebSocket {
public:
    // Opens /ws with the cookie (which the console never reads) and origin given; refused when
    // the server declined.
    WebSocket(unsigned short port, const std::string& cookie, const std::string& origin) : ws_(io_)
    {
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        ws_.set_option(websocket::stream_base::decorator([cookie, origin](websocket::request_type& request) {
            if (!cookie.empty()) request.set(http::field::cookie, cookie);
            if (!origin.empty()) request.set(http::field::origin, origin);
        }));
        websocket::response_type response;
        beast::error_code fault;
        ws_.handshake(response, "127.0.0.1:" + std::to_string(port), "/ws", fault);
        if (fault) {
            refused = true;
            return;
        }
        readMore();
    }

    void sendText(const std::string& text)
    {
        ws_.text(true);
        ws_.write(boost::asio::buffer(text));
    }
    void sendBinary(const std::string& bytes)
    {
        ws_.binary(true);
        ws_.write(boost::asio::buffer(bytes));
    }

    // Runs the client's loop for at most the time given, gathering what arrives.
    void pump(std::chrono::milliseconds time)
    {
        io_.restart();
        io_.run_for(time);
    }
    // Runs it until one more message has come or the time is up; whether one came.
    bool next(std::chrono::milliseconds timeout)
    {
        const size_t before = messages.size();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (messages.size() == before && !closed && std::chrono::steady_clock::now() < deadline) {
            io_.restart();
            io_.run_one_until(deadline);
        }
        return messages.size() > before;
    }

    // Signs in with the first message given (hello with a session, or pair with a code): the
    // console's answer, signedin or signin, or empty when none came.
    std::string signIn(const std::string& first, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        if (refused) return {};
        const size_t before = messages.size();
        sendText(first);
        while (messages.size() == before && next(timeout)) {
        }
        return messages.size() > before ? messages[before].data : std::string();
    }
    std::string hello(const std::string& session)
    {
        return signIn(R"({"type":"hello","session":")" + session + "\"}");
    }

    std::vector<Message> messages;
    bool closed = false;
    bool refused = false;

private:
    void readMore()
    {
        ws_.async_read(input_, [this](beast::error_code fault, size_t) {
            if (fault) {
                closed = true;
                return;
            }
            messages.push_back(Message{ws_.got_binary(), beast::buffers_to_string(input_.data())});
            input_.consume(input_.size());
            readMore();
        });
    }

    boost::asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer input_;
};

// The code of a pairing address (BASE/pair#CODE), empty when it is none.
inline std::string pairingCode(const std::string& address)
{
    const size_t at = address.find("/pair#");
    return at == std::string::npos ? std::string() : address.substr(at + 6);
}

// A session of the console's, paired with the code: its id, empty when refused.
inline std::string pairedSession(unsigned short port, const std::string& code)
{
    WebSocket ws(port, "", "http://127.0.0.1:" + std::to_string(port));
    const std::string answer = ws.signIn(R"({"type":"pair","code":")" + code + "\"}");
    const std::string field = R"("session":")";
    const size_t at = answer.find(field);
    if (answer.find(R"("type":"signedin")") == std::string::npos || at == std::string::npos) return {};
    return answer.substr(at + field.size(), answer.find('"', at + field.size()) - at - field.size());
}

}  // namespace web_client
