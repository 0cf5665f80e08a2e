// The console on Boost.Beast over Asio, one thread: Asio's reactor sleeps in epoll_wait with
// no timer armed while nothing happens (an HTTP request's read has a deadline; an open
// WebSocket has none and sends no pings). TLS is OpenSSL's, through Asio.
#include "host/web/web_server.h"

#include <unistd.h>

#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>  // before Asio, whose awaitable.hpp in 1.74 uses std::exchange unincluded

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "host/hangup.h"
#include "host/signals.h"
#include "host/web/directory_follower.h"
#include "host/web/login_throttle.h"
#include "host/web/web_console.h"
#include "host/web/web_http.h"
#include "host/web/web_messages.h"
#include "host/web/web_origin.h"
#include "host/web/web_token.h"

namespace host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr auto REQUEST_DEADLINE = std::chrono::seconds(30);
constexpr size_t HEADER_LIMIT = 8 * 1024;
constexpr size_t BODY_LIMIT = 1024;
// A WebSocket message larger than this is no request of the page's: the connection closes.
constexpr size_t WS_MESSAGE_MAX = 64 * 1024;
// A browser that reads nothing is let go once this much waits for it.
constexpr size_t WS_QUEUE_LIMIT = 1024 * 1024;

// What every connection shares.
struct Server {
    explicit Server(asio::io_context& context) : io(context) {}
    asio::io_context& io;
    bool tls = false;
    std::string webRoot;
    WebAccess access;
    LoginThrottle throttle;
    WebConsole* console = nullptr;
};

std::string clientAddress(const tcp::socket& socket)
{
    error_code fault;
    tcp::endpoint peer = socket.remote_endpoint(fault);
    return fault ? std::string() : peer.address().to_string();
}

// Behind a TLS proxy the browser came by https although this hop is plain.
bool reachedSecurely(const Server& server, const http::request<http::string_body>& request)
{
    return server.tls || request["X-Forwarded-Proto"] == "https";
}

std::string_view text(beast::string_view view) { return {view.data(), view.size()}; }

template <class Stream>
class WsSession : public std::enable_shared_from_this<WsSession<Stream>> {
public:
    WsSession(Stream&& stream, Server& server) : ws_(std::move(stream)), server_(server) {}

    void start(http::request<http::string_body> request)
    {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = REQUEST_DEADLINE;
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws_.set_option(timeout);
        ws_.read_message_max(WS_MESSAGE_MAX);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            for (const auto& [name, value] : commonHeaders()) response.set(name, value);
        }));
        ws_.async_accept(request, [self = this->shared_from_this()](error_code fault) { self->accepted(fault); });
    }

private:
    void accepted(error_code fault)
    {
        if (fault) return;
        std::weak_ptr<WsSession> weak = this->shared_from_this();
        id_ = server_.console->addClient(
            [weak](const WebMessage& message) {
                if (auto self = weak.lock()) self->send(message);
            },
            [weak] {
                if (auto self = weak.lock()) self->hangUp(false);
            });
        if (id_ < 0) {
            ws_.async_close(websocket::close_reason(websocket::close_code::try_again_later, "too many consoles open"),
                            [self = this->shared_from_this()](error_code) {});
            return;
        }
        readMore();
    }

    void readMore()
    {
        ws_.async_read(input_, [self = this->shared_from_this()](error_code fault, size_t) { self->received(fault); });
    }

    void received(error_code fault)
    {
        if (fault) {  // closed, broken, or over WS_MESSAGE_MAX (Beast closes with 1009)
            hangUp(true);
            return;
        }
        const std::string text = beast::buffers_to_string(input_.data());
        input_.consume(input_.size());
        if (!ws_.got_text()) send(WebMessage{false, errorMessage("text messages only")});
        else server_.console->request(id_, text);
        if (!closed_) readMore();
    }

    void send(const WebMessage& message)
    {
        if (closed_) return;
        queued_ += message.data.size();
        if (queued_ > WS_QUEUE_LIMIT) {
            hangUp(true);
            return;
        }
        queue_.push_back(message);
        if (!writing_) writeMore();
    }

    void writeMore()
    {
        writing_ = true;
        ws_.binary(queue_.front().binary);
        ws_.async_write(asio::buffer(queue_.front().data), [self = this->shared_from_this()](error_code fault, size_t) {
            self->writing_ = false;
            if (fault) {
                self->hangUp(true);
                return;
            }
            self->queued_ -= self->queue_.front().data.size();
            self->queue_.pop_front();
            if (!self->queue_.empty() && !self->closed_) self->writeMore();
        });
    }

    // TELL: the console still counts this browser.
    void hangUp(bool tell)
    {
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
        if (tell && id_ > 0) server_.console->removeClient(id_);
    }

    websocket::stream<Stream> ws_;
    Server& server_;
    beast::flat_buffer input_;
    std::deque<WebMessage> queue_;
    size_t queued_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    int id_ = -1;
};

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    template <class... Args>
    HttpSession(Server& server, Args&&... args) : stream_(std::forward<Args>(args)...), server_(server), delay_(server.io)
    {
    }

    void start()
    {
        client_ = clientAddress(beast::get_lowest_layer(stream_).socket());
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            readRequest();
        } else {
            beast::get_lowest_layer(stream_).expires_after(REQUEST_DEADLINE);
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](error_code fault) {
                if (!fault) self->readRequest();
            });
        }
    }

private:
    void readRequest()
    {
        parser_.emplace();
        parser_->header_limit(HEADER_LIMIT);
        parser_->body_limit(BODY_LIMIT);
        beast::get_lowest_layer(stream_).expires_after(REQUEST_DEADLINE);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](error_code fault, size_t) { self->received(fault); });
    }

    void received(error_code fault)
    {
        if (fault) {
            if (fault != http::error::end_of_stream && fault != beast::error::timeout) {
                answer(plainAnswer(400, "Bad request.\n"), false);
            } else {
                beast::get_lowest_layer(stream_).close();
            }
            return;
        }
        request_ = parser_->release();
        const auto now = WebSessions::Clock::now();
        if (targetPath(text(request_.target())) == "/ws") {
            const bool secure = reachedSecurely(server_, request_);
            if (!websocket::is_upgrade(request_)) {
                answer(plainAnswer(400, "WebSocket only.\n"), request_.keep_alive());
            } else if (!hasSession(server_.access, text(request_[http::field::cookie]), now) ||
                       !originAllowed(text(request_[http::field::origin]), text(request_[http::field::host]), secure)) {
                answer(plainAnswer(403, "Refused: no session, or another site's page.\n"), false);
            } else {
                std::make_shared<WsSession<Stream>>(std::move(stream_), server_)->start(std::move(request_));
            }
            return;
        }
        const HttpAsk ask{text(request_.method_string()), text(request_.target()), text(request_[http::field::cookie]),
                          reachedSecurely(server_, request_)};
        HttpAnswer reply = answerHttp(ask, server_.access, server_.webRoot, now);
        if (!reply.wrongToken) {
            answer(std::move(reply), request_.keep_alive());
            return;
        }
        // The guesser waits; everyone else is answered meanwhile.
        delay_.expires_after(server_.throttle.failed(client_, LoginThrottle::Clock::now()));
        delay_.async_wait([self = this->shared_from_this(), reply = std::move(reply)](error_code) mutable {
            self->answer(std::move(reply), false);
        });
    }

    static HttpAnswer plainAnswer(unsigned status, std::string body)
    {
        HttpAnswer reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }

    void answer(HttpAnswer reply, bool keepAlive)
    {
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status),
                                                                              request_.version() == 10 ? 10 : 11);
        response->set(http::field::server, "quendrix");
        response->set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : commonHeaders()) response->set(name, value);
        for (const auto& [name, value] : reply.headers) response->insert(name, value);
        const bool head = request_.method() == http::verb::head;
        response->body() = std::move(reply.body);
        response->prepare_payload();
        if (head) response->body().clear();
        response->keep_alive(keepAlive);
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response, keepAlive](error_code fault, size_t) {
                              if (!fault && keepAlive) {
                                  self->readRequest();
                                  return;
                              }
                              error_code ignored;
                              beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_send,
                                                                                      ignored);
                          });
    }

    Stream stream_;
    Server& server_;
    asio::steady_timer delay_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::string client_;
};

class Listener {
public:
    Listener(Server& server, asio::ssl::context* tls) : server_(server), tls_(tls), acceptor_(server.io) {}

    bool open(const ListenAddress& listen, std::string& error)
    {
        error_code fault;
        const tcp::endpoint endpoint(asio::ip::make_address(listen.address, fault), listen.port);
        if (!fault) acceptor_.open(endpoint.protocol(), fault);
        if (!fault) acceptor_.set_option(asio::socket_base::reuse_address(true), fault);
        if (!fault) acceptor_.bind(endpoint, fault);
        if (!fault) acceptor_.listen(asio::socket_base::max_listen_connections, fault);
        if (fault) {
            error = "cannot listen on " + listen.address + ":" + std::to_string(listen.port) + ": " + fault.message();
            return false;
        }
        acceptMore();
        return true;
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void acceptMore()
    {
        acceptor_.async_accept([this](error_code fault, tcp::socket socket) {
            if (!fault) {
                // A key's echo is a small write after a small write: Nagle would hold it for
                // the browser's delayed ACK.
                error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                if (tls_ != nullptr) {
                    std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(server_, std::move(socket), *tls_)
                        ->start();
                } else {
                    std::make_shared<HttpSession<beast::tcp_stream>>(server_, std::move(socket))->start();
                }
            }
            acceptMore();
        });
    }

    Server& server_;
    asio::ssl::context* tls_;
    tcp::acceptor acceptor_;
};

std::string consoleAddress(const WebSettings& settings, uint16_t port, const std::string& token)
{
    std::string host = settings.listen.address;
    if (host == "0.0.0.0" || host == "::") {
        char name[256] = {};
        host = gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
    } else if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    const bool tls = !settings.certFile.empty();
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) + "/?token=" + token;
}

// Waits for SIGINT, SIGTERM or SIGHUP through the signal handlers' pipe.
void awaitSignal(asio::posix::stream_descriptor& signals, asio::io_context& io)
{
    signals.async_wait(asio::posix::stream_descriptor::wait_read, [&signals, &io](error_code fault) {
        if (fault) return;
        takeSignalWake();
        if (terminateSignal() != 0 || hangupCount() != 0) {
            io.stop();
            return;
        }
        awaitSignal(signals, io);
    });
}

// A token file replaced by `quendrix web --new-token` (or by hand) is taken at once: every
// browser must show the new one.
void followToken(DirectoryFollower& follower, asio::posix::stream_descriptor& fd, Server& server,
                 const WebSettings& settings, uint16_t port, std::ostream& out, std::ostream& err)
{
    fd.async_wait(asio::posix::stream_descriptor::wait_read, [&, port](error_code fault) {
        if (fault) return;
        bool touched = false;
        for (const std::string& path : follower.takeChanges()) touched = touched || path == settings.tokenPath;
        std::string token;
        bool missing = false;
        std::string error;
        if (touched && readToken(settings.tokenPath, token, missing, error) && token != server.access.token) {
            server.access.token = token;
            server.access.sessions.clear();
            server.console->dropAllClients();
            out << consoleAddress(settings, port, token) << std::endl;
        } else if (touched && !missing && !error.empty()) {
            err << "quendrix: " << error << "; the console keeps its token\n" << std::flush;
        }
        followToken(follower, fd, server, settings, port, out, err);
    });
}

}  // namespace

int runWebServer(const WebSettings& settings, std::ostream& out, std::ostream& err)
{
    const bool tls = !settings.certFile.empty();
    if (std::string refusal = listenRefusal(settings.listen, tls); !refusal.empty()) {
        err << "quendrix: " << refusal << '\n';
        return 1;
    }
    std::string error;
    asio::io_context io(1);
    Server server(io);
    server.tls = tls;
    server.webRoot = settings.webRoot;
    if (!loadOrMakeToken(settings.tokenPath, server.access.token, error)) {
        err << "quendrix: " << error << '\n';
        return 1;
    }
    std::optional<asio::ssl::context> context;
    if (tls) {
        context.emplace(asio::ssl::context::tls_server);
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1);
        error_code fault;
        context->use_certificate_chain_file(settings.certFile, fault);
        if (fault) {
            err << "quendrix: cannot use the certificate " << settings.certFile << ": " << fault.message() << '\n';
            return 1;
        }
        context->use_private_key_file(settings.keyFile, asio::ssl::context::pem, fault);
        if (fault) {
            err << "quendrix: cannot use the key " << settings.keyFile << ": " << fault.message() << '\n';
            return 1;
        }
    }
    WebConsole console(server.io, settings.doorDirectories, err);
    server.console = &console;
    Listener listener(server, context ? &*context : nullptr);
    if (!listener.open(settings.listen, error)) {
        err << "quendrix: " << error << '\n';
        return 1;
    }
    const uint16_t port = listener.port();

    DirectoryFollower tokenFollower({settings.tokenPath.substr(0, settings.tokenPath.rfind('/'))});
    asio::posix::stream_descriptor tokenFd(server.io);
    if (tokenFollower.fd() >= 0) {
        tokenFd.assign(dup(tokenFollower.fd()));
        followToken(tokenFollower, tokenFd, server, settings, port, out, err);
    }
    asio::posix::stream_descriptor signals(server.io);
    if (signalWakeFd() >= 0) {
        signals.assign(dup(signalWakeFd()));
        awaitSignal(signals, server.io);
    }
    out << consoleAddress(settings, port, server.access.token) << std::endl;
    server.io.run();
    if (int signo = terminateSignal(); signo != 0) endBySignal(signo);
    return 0;
}

}  // namespace host
