// The console on Boost.Beast over Asio, one thread: Asio's reactor sleeps in epoll_wait while
// nothing happens but an open WebSocket's ping, every half minute, that finds the dead ones.
// TLS is OpenSSL's, through Asio. A browser signs in with its WebSocket's first message; until
// then its connection counts against the cap of those without a session.
#include "sysop/web/web_server.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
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

#include "common/hangup.h"
#include "common/log_line.h"
#include "sysop/web/busy_action.h"
#include "common/signals.h"
#include "sysop/web/connection_cap.h"
#include "sysop/web/directory_follower.h"
#include "sysop/web/login_throttle.h"
#include "sysop/web/pairing_socket.h"
#include "sysop/web/qr_text.h"
#include "sysop/web/refusal_log.h"
#include "sysop/web/web_console.h"
#include "sysop/web/web_http.h"
#include "sysop/web/web_messages.h"
#include "sysop/web/web_origin.h"
#include "sysop/web/web_sign_in.h"
#include "sysop/web/web_state.h"
#include "sysop/web/web_token.h"

namespace host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// One limit for several waits: the TLS handshake, reading a request, the WebSocket handshake and
// the time until a sign-in.
constexpr auto REQUEST_DEADLINE = std::chrono::seconds(30);
// Pinged after half of it without a word, closed after all of it.
constexpr auto WS_IDLE_LIMIT = std::chrono::seconds(60);
// A browser's whole cookie jar for the host (180 cookies of 4 KiB) fits: whatever another
// port of the host sets, the sysop is never locked out.
constexpr size_t HEADER_LIMIT = 1024 * 1024;
// After EMFILE or ENFILE, before accepting again.
constexpr auto ACCEPT_BACKOFF = std::chrono::milliseconds(100);
// No answer here looks at a request's body, so a small limit is enough. A longer body fails the
// read and gets a 400.
constexpr size_t BODY_LIMIT = 1024;
// A WebSocket message larger than this is no request of the page's: the connection closes.
constexpr size_t WS_MESSAGE_MAX = 64 * 1024;
// A browser that reads nothing is let go once this much waits for it.
constexpr size_t WS_QUEUE_LIMIT = 1024 * 1024;

// What every connection shares.
struct Server {
    // The references are kept, not owned: runWebServer declares io, signIn and console before the
    // server, so they are destroyed after it.
    Server(asio::io_context& context, WebSignIn& signIn_, WebConsole& console_)
        : io(context), signIn(signIn_), console(console_), cap(std::make_shared<ConnectionCap>())
    {
    }
    asio::io_context& io;
    bool tls = false;
    std::string webRoot;
    WebSignIn& signIn;
    WebConsole& console;
    LoginThrottle throttle;
    // Shared so that a connection outliving the server (in the loop's teardown) finds it gone.
    std::shared_ptr<ConnectionCap> cap;

    // A connection without a session; a full cap sheds the one idle longest, and says so.
    int addUnsigned(std::function<void()> shed)
    {
        // The refusal is logged before add, while the cap still shows its full size. The returned
        // id belongs in a CapEntry, which takes the connection off again.
        const auto now = ConnectionCap::Clock::now();
        if (cap->size() >= ConnectionCap::MAX_UNSIGNED) {
            console.refusals().refused("connections",
                                       "an idle connection without a session: more than " +
                                           std::to_string(ConnectionCap::MAX_UNSIGNED) +
                                           " connections have not signed in (the idle longest is closed first)",
                                       now);
        }
        return cap->add(std::move(shed), now);
    }
};

// Removes a connection from the cap when it goes, however it goes.
class CapEntry {
public:
    CapEntry() = default;
    // A copy would remove the same id a second time, so an entry belongs to one connection.
    CapEntry(const CapEntry&) = delete;
    CapEntry& operator=(const CapEntry&) = delete;
    ~CapEntry() { release(); }
    void hold(const std::shared_ptr<ConnectionCap>& cap, int id)
    {
        // An entry held before is not removed here, so hold is for an entry that is new or
        // released.
        cap_ = cap;
        id_ = id;
    }
    void touch()
    {
        if (auto cap = cap_.lock()) cap->touch(id_, ConnectionCap::Clock::now());
    }
    void release()
    {
        // The reset makes a later release or touch do nothing, so hangUp may release an entry and
        // the destructor may run after it.
        if (auto cap = cap_.lock()) cap->remove(id_);
        cap_.reset();
    }

private:
    std::weak_ptr<ConnectionCap> cap_;
    int id_ = 0;
};

// The request parser as Beast has it but for the Cookie header, which the console never
// reads: a cookie jar of any size (each of Beast's fields holds at most 64 KiB) never stops a
// request. Another field too long for Beast is a request too large, not an exception.
class RequestParser : public http::request_parser<http::string_body> {
private:
    void on_field_impl(http::field name, beast::string_view nameText, beast::string_view value,
                       error_code& fault) override
    {
        // Beast calls this hook for each header field. The cookie is not stored, but its bytes
        // were read and still count toward HEADER_LIMIT.
        if (name == http::field::cookie) return;
        if (value.size() > FIELD_MAX || nameText.size() > FIELD_MAX) {
            fault = http::error::header_limit;
            return;
        }
        get().insert(name, nameText, value);
    }
    static constexpr size_t FIELD_MAX = 60000;
};

std::string clientAddress(const tcp::socket& socket)
{
    // The form with an error code does not throw when the peer has already gone; the address is
    // then empty, and so is the client's name in logs and throttle.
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

// One browser's WebSocket, from the upgrade to the hang-up. Nothing owns it but its pending
// handlers, which hold a shared pointer; the console, the cap and the first deadline hold weak
// ones. It has three stages: the handshake, one sign-in message, then requests read one after
// another. Output goes through send and a queue, as Beast allows one write at a time. All ends
// lead to hangUp or to the last handler letting go.
template <class Stream>
class WsSession : public std::enable_shared_from_this<WsSession<Stream>> {
public:
    WsSession(Stream&& stream, Server& server, std::string client)
        : ws_(std::move(stream)), server_(server), client_(std::move(client)), timer_(server.io)
    {
    }

    // Uses shared_from_this, so the session must already be held by a shared_ptr; that is why this
    // work is not in the constructor.
    void start(http::request<http::string_body> request)
    {
        // The deadline HttpSession set on the TCP stream would cut the WebSocket off. The
        // WebSocket's own timeouts below take its place.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = REQUEST_DEADLINE;
        timeout.idle_timeout = WS_IDLE_LIMIT;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(WS_MESSAGE_MAX);
        // The handshake's response is built by Beast and does not pass through HttpSession's
        // answer, so the common headers are added here.
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            for (const auto& [name, value] : commonHeaders()) response.set(name, value);
        }));
        // With a strong pointer the cap and the timer would keep a finished session alive.
        std::weak_ptr<WsSession> weak = this->shared_from_this();
        cap_.hold(server_.cap, server_.addUnsigned([weak] {
            if (auto self = weak.lock()) self->hangUp(false);
        }));
        // One that never signs in goes, pinged or not.
        timer_.expires_after(REQUEST_DEADLINE);
        // A cancelled or re-armed timer ends this wait with a fault. The test of signedIn_ covers
        // an expiry that was already on its way when the sign-in cancelled the timer.
        timer_.async_wait([weak](error_code fault) {
            auto self = weak.lock();
            if (!fault && self && !self->signedIn_) self->hangUp(false);
        });
        ws_.async_accept(request, [self = this->shared_from_this()](error_code fault) { self->accepted(fault); });
    }

private:
    void accepted(error_code fault)
    {
        if (fault) {
            hangUp(false);
            return;
        }
        readMore();
    }

    void readMore()
    {
        // The captured pointer keeps the session alive while the read is pending. A new read
        // starts only when the last message has been dealt with, so a browser's requests keep
        // their order.
        ws_.async_read(input_, [self = this->shared_from_this()](error_code fault, size_t) { self->received(fault); });
    }

    void received(error_code fault)
    {
        if (fault) {  // closed, broken, dead (no pong), or over WS_MESSAGE_MAX (Beast closes with 1009)
            hangUp(true);
            return;
        }
        const std::string text = beast::buffers_to_string(input_.data());
        // The buffer is emptied before the message is acted on, so the next read cannot append to
        // this one.
        input_.consume(input_.size());
        // Until the sign-in, signIn decides whether reading goes on. After a wrong secret it does
        // not, so a connection gets one try.
        if (!signedIn_) {
            cap_.touch();
            signIn(text);
            return;
        }
        // A binary message gets an error, but the connection stays open.
        if (!ws_.got_text()) send(WebMessage{false, errorMessage("text messages only")});
        else server_.console.request(id_, text);
        // The answer to this message may have overrun the queue and hung up; a closed stream is
        // not read again.
        if (!closed_) readMore();
    }

    void signIn(const std::string& text)
    {
        SignInRequest request;
        // got_text speaks of the message just read, so it must be asked before another read
        // starts.
        if (!ws_.got_text() || !parseSignIn(text, request)) {
            server_.console.refusals().refused("first message",
                                               "a WebSocket from " + client_ + " whose first message is no sign-in",
                                               RefusalLog::Clock::now());
            hangUp(false);
            return;
        }
        const int64_t now = static_cast<int64_t>(time(nullptr));
        WebSignIn::Result result = request.pairing ? server_.signIn.withCode(request.secret, now)
                                                   : server_.signIn.withSession(request.secret, now);
        if (!result.signedIn) {
            server_.console.refusals().refused(request.pairing ? "pairing code" : "session",
                                               "a sign-in from " + client_ + ": " + result.why,
                                               RefusalLog::Clock::now());
            // The guesser waits; everyone else is served meanwhile.
            timer_.expires_after(server_.throttle.failed(client_, LoginThrottle::Clock::now()));
            // No read is pending now, so this strong pointer keeps the session alive through the
            // wait. If the cap sheds it meanwhile, hangUp cancels the timer and the handler
            // returns at its fault.
            timer_.async_wait([self = this->shared_from_this(), why = result.why](error_code fault) {
                if (fault) return;
                // Set before send, because the write's handler looks at it once the queue is empty
                // and then closes.
                self->closeAfterSending_ = true;
                self->send(WebMessage{false, signInMessage(why)});
            });
            return;
        }
        std::weak_ptr<WsSession> weak = this->shared_from_this();
        // Queued before the console knows this client, so the page gets its session ahead of
        // anything the console sends.
        send(WebMessage{false, signedInMessage(result.session, result.name)});
        // The console reaches the session through these two callbacks. When it drops a client
        // itself it needs no word back, hence hangUp(false).
        id_ = server_.console.addClient(
            [weak](const WebMessage& message) {
                if (auto self = weak.lock()) self->send(message);
            },
            [weak] {
                if (auto self = weak.lock()) self->hangUp(false);
            },
            result.name);
        // The cap entry and the sign-in deadline are left in place here: signedIn_ is still false,
        // so a browser that does not finish the close is cut off by the timer.
        if (id_ < 0) {
            server_.console.refusals().refused("consoles",
                                               "a signed-in browser: " + std::to_string(WebConsole::MAX_CLIENTS) +
                                                   " consoles are open already",
                                               RefusalLog::Clock::now());
            ws_.async_close(websocket::close_reason(websocket::close_code::try_again_later, "too many consoles open"),
                            [self = this->shared_from_this()](error_code) {});
            return;
        }
        // From here the cap can no longer shed the session and the deadline no longer applies. The
        // flag goes first, since the deadline's handler reads it.
        signedIn_ = true;
        timer_.cancel();
        cap_.release();
        // received returned without reading on, so the first read of requests starts here.
        readMore();
    }

    void send(const WebMessage& message)
    {
        if (closed_) return;
        // Counts the message being written as well as those waiting. With 1000000 bytes queued,
        // another 60000 make 1060000, over the limit of 1048576, and the browser is let go.
        queued_ += message.data.size();
        if (queued_ > WS_QUEUE_LIMIT) {
            hangUp(true);
            return;
        }
        queue_.push_back(message);
        // While a write is pending its handler picks up the rest of the queue; a second write
        // beside it would break Beast's rule.
        if (!writing_) writeMore();
    }

    void writeMore()
    {
        writing_ = true;
        // The text or binary mode stays set on the stream, so it is set again for each message.
        ws_.binary(queue_.front().binary);
        // The data is written in place from the front of the queue. send may add messages
        // meanwhile, as push_back on a deque leaves references to its elements valid.
        ws_.async_write(asio::buffer(queue_.front().data), [self = this->shared_from_this()](error_code fault, size_t) {
            self->writing_ = false;
            if (fault) {
                self->hangUp(true);
                return;
            }
            self->queued_ -= self->queue_.front().data.size();
            self->queue_.pop_front();
            if (!self->queue_.empty() && !self->closed_) {
                self->writeMore();
            } else if (self->closeAfterSending_ && !self->closed_) {
                // Reached once the queue is empty, so the page has been sent the reason before the
                // close, which carries code 1008.
                self->ws_.async_close(websocket::close_code::policy_error, [self](error_code) { self->hangUp(false); });
            }
        });
    }

    // TELL: the console still counts this browser.
    void hangUp(bool tell)
    {
        // Closing the socket makes pending reads and writes fail, and their handlers come back
        // here. The flag lets the first call do the work, and its TELL is the one that counts.
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        timer_.cancel();
        cap_.release();
        error_code ignored;
        // A peer that has already gone makes the shutdown fail, which changes nothing, so the
        // error is ignored.
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
        // id_ is -1 until the console has taken the client, so a session that ends before its
        // sign-in does not report itself.
        if (tell && id_ > 0) server_.console.removeClient(id_);
    }

    websocket::stream<Stream> ws_;
    Server& server_;
    std::string client_;
    asio::steady_timer timer_;  // the sign-in's deadline, then a wrong one's wait
    CapEntry cap_;
    beast::flat_buffer input_;
    std::deque<WebMessage> queue_;
    // Bytes in queue_, measured against WS_QUEUE_LIMIT.
    size_t queued_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    bool signedIn_ = false;
    bool closeAfterSending_ = false;
    int id_ = -1;
};

// One TCP connection speaking HTTP: a handshake under TLS, then request and answer in turn for as
// long as both sides keep it open. As with WsSession, pending handlers hold it, and when none is
// left it is destroyed and its socket closed. A request for /ws moves the stream into a WsSession
// and ends this one; a Busy goes to the console; what remains goes to answerHttp.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // The arguments build the stream: a socket for plain TCP, a socket and the TLS context for an
    // ssl_stream.
    template <class... Args>
    HttpSession(Server& server, Args&&... args)
        : stream_(std::forward<Args>(args)...), server_(server), wait_(server.io)
    {
    }

    void start()
    {
        // Taken once, while the connection is fresh: the address can no longer be asked for after
        // the peer has gone, and the throttle and the log still need it.
        client_ = clientAddress(beast::get_lowest_layer(stream_).socket());
        std::weak_ptr<HttpSession> weak = this->shared_from_this();
        cap_.hold(server_.cap, server_.addUnsigned([weak] {
            // Closing the stream aborts its pending read, and received then leaves without an
            // answer.
            if (auto self = weak.lock()) beast::get_lowest_layer(self->stream_).close();
        }));
        // tcp_stream has no async_handshake, so the choice must be made at compile time for both
        // kinds of stream to build.
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            readRequest();
        } else {
            beast::get_lowest_layer(stream_).expires_after(REQUEST_DEADLINE);
            // After a failed handshake nothing new is started, so the session ends with this
            // handler.
            stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](error_code fault) {
                if (!fault) self->readRequest();
            });
        }
    }

private:
    void readRequest()
    {
        // A Beast parser reads a single message, so each request gets a new one. buffer_ stays: it
        // may already hold the start of the next request.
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
            // A peer that closed, a timeout and an aborted read get no answer. Other faults, such
            // as a malformed request or one over a limit, are answered with 400 and the connection
            // ends.
            if (fault != http::error::end_of_stream && fault != beast::error::timeout &&
                fault != asio::error::operation_aborted) {
                answer(plainAnswer(400, "Bad request.\n"), false);
            } else {
                beast::get_lowest_layer(stream_).close();
            }
            return;
        }
        cap_.touch();
        // The request moves out of the parser into request_, which owns the text that the views
        // below point to.
        request_ = parser_->release();
        if (targetPath(text(request_.target())) == "/ws") {
            // Worked out while request_ is whole, as it is moved into the WebSocket further down.
            // It is used only for a true upgrade, so a plain GET of /ws leaves no refusal in the
            // log.
            const std::string refusal = originRefusal(text(request_[http::field::origin]), text(request_[http::field::host]),
                                                      reachedSecurely(server_, request_));
            if (!websocket::is_upgrade(request_)) {
                answer(plainAnswer(400, "WebSocket only.\n"), request_.keep_alive());
            } else if (!refusal.empty()) {
                server_.console.refusals().refused("origin", refusal, RefusalLog::Clock::now());
                answer(plainAnswer(403, "Refused: another site's page, or a proxy that changes the Host.\n"), false);
            } else {
                cap_.release();  // the WebSocket counts itself
                // The stream and the request are moved away, so neither may be touched after this
                // line. This session starts nothing more and goes when the handler returns.
                std::make_shared<WsSession<Stream>>(std::move(stream_), server_, client_)->start(std::move(request_));
            }
            return;
        }
        pid_t door = 0;
        std::string code;
        // Tested before answerHttp, which would refuse the POST of a Busy with 405.
        if (busyPath(targetPath(text(request_.target())), door, code)) {
            busy(door, code);
            return;
        }
        answer(answerHttp(text(request_.method_string()), text(request_.target()), server_.webRoot),
               request_.keep_alive());
    }

    // No cookie, no Origin: the code alone is the credential, and only a POST sends, so a
    // browser's prefetch of the address or another site's page without the code does nothing.
    void busy(pid_t door, const std::string& code)
    {
        if (request_.method() != http::verb::post) {
            answer(busyNotPosted(), request_.keep_alive());
            return;
        }
        const BusyOutcome outcome = server_.console.busy(door, code, client_);
        if (outcome != BusyOutcome::Refused) {
            answer(busyAnswer(outcome), request_.keep_alive());
            return;
        }
        // The guesser waits, as after a wrong sign-in; everyone else is served meanwhile.
        wait_.expires_after(server_.throttle.failed(client_, LoginThrottle::Clock::now()));
        // No read or write is pending during the wait, so this handler's pointer is what keeps the
        // session alive.
        wait_.async_wait([self = this->shared_from_this()](error_code fault) {
            if (fault) return;
            // The deadline set for reading the request may have run out during the wait, and the
            // write would then fail at once.
            beast::get_lowest_layer(self->stream_).expires_after(REQUEST_DEADLINE);
            self->answer(busyAnswer(BusyOutcome::Refused), false);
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
        // async_write keeps a reference to the response, so it lives on the heap and the handler
        // below holds it until the write is done.
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status),
                                                                              request_.version() == 10 ? 10 : 11);
        response->set(http::field::server, "quendrix");
        response->set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : commonHeaders()) response->set(name, value);
        // insert adds a header beside one of the same name, where set above replaces it.
        for (const auto& [name, value] : reply.headers) response->insert(name, value);
        const bool head = request_.method() == http::verb::head;
        response->body() = std::move(reply.body);
        response->prepare_payload();
        // Cleared after prepare_payload, so Content-Length still gives the size GET would send:
        // HEAD of a missing file says 10, for "Not here." and its line end, and sends no body.
        if (head) response->body().clear();
        response->keep_alive(keepAlive);
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response, keepAlive](error_code fault, size_t) {
                              // The next request is read only once this answer is written, so
                              // requests sent ahead are answered in order.
                              if (!fault && keepAlive) {
                                  self->readRequest();
                                  return;
                              }
                              error_code ignored;
                              // Closes the sending side alone, so the browser can still read the
                              // whole answer. The socket itself closes when the session is
                              // destroyed.
                              beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_send,
                                                                                      ignored);
                          });
    }

    Stream stream_;
    Server& server_;
    asio::steady_timer wait_;  // a refused Busy's, before its answer
    CapEntry cap_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    http::request<http::string_body> request_;
    std::string client_;
};

// Accepts connections and starts an HttpSession for each. Its handlers capture a bare this, so it
// must stay in place while io runs.
class Listener {
public:
    Listener(Server& server, asio::ssl::context* tls)
        : server_(server), tls_(tls), acceptor_(server.io), backoff_(server.io)
    {
    }

    bool open(const ListenAddress& listen, std::string& error)
    {
        error_code fault;
        const tcp::endpoint endpoint(asio::ip::make_address(listen.address, fault), listen.port);
        // Each step runs only if those before it succeeded, so fault keeps the first failure for
        // the message.
        if (!fault) acceptor_.open(endpoint.protocol(), fault);
        // Lets a restarted console bind its port while connections of the last run are still in
        // TIME_WAIT.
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
    // The port actually bound, which differs from the one asked for when that was 0.
    // local_endpoint throws on a closed acceptor, so call this after open has succeeded.
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void acceptMore()
    {
        acceptor_.async_accept([this](error_code fault, tcp::socket socket) {
            if (fault == asio::error::operation_aborted) return;
            // no_descriptors is EMFILE, this process's limit; ENFILE is the whole system's.
            if (fault == asio::error::no_descriptors || fault.value() == ENFILE) {
                // Re-armed at once it would fail at once, forever: make room, and wait a little.
                server_.console.refusals().refused(
                    "descriptors", "connections for a moment: no file descriptor is left (" + fault.message() +
                                       "); the idle longest without a session is closed",
                    RefusalLog::Clock::now());
                server_.cap->shedOldest();
                // The next accept waits for this timer, so the return below must not fall through
                // to the acceptMore at the end: two accepts would then be pending.
                backoff_.expires_after(ACCEPT_BACKOFF);
                backoff_.async_wait([this](error_code waited) {
                    if (!waited) acceptMore();
                });
                return;
            }
            // Any other fault, such as a peer that gave up before it was accepted, costs that one
            // connection, and accepting goes on.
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
    // Null when the console speaks plain HTTP.
    asio::ssl::context* tls_;
    tcp::acceptor acceptor_;
    asio::steady_timer backoff_;
};

// Where the sysop's browser reaches the console: QUENDRIX_WEB_URL's address when set (a proxy
// in front), else the listening address.
std::string consoleBase(const WebSettings& settings, uint16_t port)
{
    if (!settings.webUrl.empty()) return settings.webUrl;
    std::string host = settings.listen.address;
    // A wildcard address is one to listen on, not one a browser can open, so the machine's name is
    // given instead.
    if (host == "0.0.0.0" || host == "::") {
        // One byte less than the array is offered, so the last stays zero even if gethostname cuts
        // a long name without ending it.
        char name[256] = {};
        host = gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
    } else if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    const bool tls = !settings.certFile.empty();
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port);
}

// A single-use pairing address for NAME; empty when no code could be made.
std::string pairingAddress(const std::string& base, WebSignIn& signIn, std::string_view name)
{
    const std::string code = signIn.pairingCode(name, static_cast<int64_t>(time(nullptr)));
    // The code stands after '#': a browser keeps that part to itself and does not send it in the
    // request, so it stays out of a proxy's log.
    return code.empty() ? std::string() : base + "/pair#" + code;
}

// Waits for SIGINT, SIGTERM or SIGHUP through the signal handlers' pipe.
void awaitSignal(asio::posix::stream_descriptor& signals, asio::io_context& io)
{
    signals.async_wait(asio::posix::stream_descriptor::wait_read, [&signals, &io](error_code fault) {
        if (fault) return;
        takeSignalWake();
        if (terminateSignal() != 0 || hangupCount() != 0) {
            // Makes run return in runWebServer, which then looks at the same two signal states to
            // choose how to end.
            io.stop();
            return;
        }
        awaitSignal(signals, io);
    });
}

// A token file replaced by `quendrix web --new-token` (or by hand) is taken at once: every
// browser pairs again, and a new pairing address is printed.
void followToken(DirectoryFollower& follower, asio::posix::stream_descriptor& fd, std::string& current,
                 WebSignIn& signIn, WebConsole& console, const WebSettings& settings, const std::string& base,
                 std::ostream& out, std::ostream& err)
{
    // All but base is captured by reference, so what the caller passes must outlive the loop. A
    // wait fires once, hence the call at the end that starts the next.
    fd.async_wait(asio::posix::stream_descriptor::wait_read, [&, base](error_code fault) {
        if (fault) return;
        bool touched = false;
        // The whole list is gone through, since other files in the directory are reported too.
        for (const std::string& path : follower.takeChanges()) touched = touched || path == settings.tokenPath;
        std::string token;
        bool missing = false;
        std::string error;
        // A file written again with the same token changes nothing and logs out nobody.
        if (touched && readToken(settings.tokenPath, token, missing, error) && token != current) {
            current = token;
            signIn.endAll(token);
            console.dropClients();
            // The code is made after endAll has been given the new token, so the address printed
            // belongs to it.
            printPairingAddress(out, pairingAddress(base, signIn, DEFAULT_SYSOP), settings.terminal);
        } else if (touched && !missing && !error.empty()) {
            writeLogLine(err, error + "; the console keeps its token");
        }
        followToken(follower, fd, current, signIn, console, settings, base, out, err);
    });
}

}  // namespace

void printPairingAddress(std::ostream& out, const std::string& address, bool terminal)
{
    out << address << '\n';
    if (terminal) out << qrText(address);
    // Output to a pipe is buffered, and the address would otherwise sit there while the loop
    // sleeps.
    out << std::flush;
}

// Sets the console up, runs it until a signal and returns the exit code: 1 when it cannot start,
// HANGUP_EXIT after a hang-up. The order of the locals matters: the listener, the pairing socket
// and the callbacks hold references to objects declared above them, which are destroyed later.
// Nothing is served before io.run; connections made earlier wait in the listening queue.
int runWebServer(const WebSettings& settings, std::ostream& out, std::ostream& err)
{
    const bool tls = !settings.certFile.empty();
    // Comes before the token is loaded or made, so a refused start leaves no new token file
    // behind.
    if (std::string refusal = listenRefusal(settings.listen, tls); !refusal.empty()) {
        writeLogLine(err, refusal);
        return 1;
    }
    std::string error;
    std::string token;
    if (!loadOrMakeToken(settings.tokenPath, token, error)) {
        writeLogLine(err, error);
        return 1;
    }
    WebSignIn signIn(err);
    if (!signIn.start(webStatePath(settings.stateDirectory), token, static_cast<int64_t>(time(nullptr)), error)) {
        writeLogLine(err, error);
        return 1;
    }
    // The hint 1 tells Asio that one thread runs the loop, which is why the sessions need no locks
    // or strands.
    asio::io_context io(1);
    std::optional<asio::ssl::context> context;
    if (tls) {
        context.emplace(asio::ssl::context::tls_server);
        // Leaves TLS 1.2 and newer.
        context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1);
        error_code fault;
        context->use_certificate_chain_file(settings.certFile, fault);
        if (fault) {
            writeLogLine(err, "cannot use the certificate " + settings.certFile + ": " + fault.message());
            return 1;
        }
        // Loaded after the certificate, so that OpenSSL compares the two and a key that does not
        // belong to it is reported here.
        context->use_private_key_file(settings.keyFile, asio::ssl::context::pem, fault);
        if (fault) {
            writeLogLine(err, "cannot use the key " + settings.keyFile + ": " + fault.message());
            return 1;
        }
    }
    // The console starts with the pages signIn has kept and hands them back through the callback.
    WebConsole console(io, settings.doorDirectories, err, signIn.keptPages(),
                       [&signIn](const PageBook& pages) { signIn.keepPages(pages); });
    Server server(io, signIn, console);
    server.tls = tls;
    server.webRoot = settings.webRoot;
    Listener listener(server, context ? &*context : nullptr);
    if (!listener.open(settings.listen, error)) {
        writeLogLine(err, error);
        return 1;
    }
    // Asked for after open, since a port of 0 has its real number only then.
    const std::string base = consoleBase(settings, listener.port());
    PairingListener pairing(
        io,
        [&](const std::string& name, std::string& why) {
            std::string address = pairingAddress(base, signIn, name);
            if (address.empty()) why = "no random bytes for a code; try again";
            return address;
        },
        [&](const std::string& name) {
            // Ending the sessions comes with closing the browsers already open under that name;
            // the count goes back to whoever asked.
            const size_t ended = signIn.unpair(name);
            console.dropClients(name);
            return ended;
        },
        console.refusals());
    switch (pairing.open(pairingSocketPath(settings.stateDirectory), error)) {
    case PairingListener::Opened::Yes: break;
    // A second console on the same state directory ends here, even though its port was free.
    case PairingListener::Opened::AnotherConsole: writeLogLine(err, error); return 1;
    case PairingListener::Opened::No:
        // The start address still pairs a browser: the console serves on without --pair.
        writeLogLine(err, error + "; quendrix web --pair cannot reach this console");
        break;
    }

    // The directory is followed, not the file: a token put in place by a rename is a new file,
    // which a watch on the old one would miss.
    DirectoryFollower tokenFollower({settings.tokenPath.substr(0, settings.tokenPath.rfind('/'))});
    asio::posix::stream_descriptor tokenFd(io);
    if (tokenFollower.fd() >= 0) {
        // stream_descriptor closes its descriptor when destroyed, so it gets a duplicate and the
        // follower keeps its own. Without a descriptor the console runs on, but a new token is not
        // noticed until a restart.
        tokenFd.assign(dup(tokenFollower.fd()));
        followToken(tokenFollower, tokenFd, token, signIn, console, settings, base, out, err);
    }
    asio::posix::stream_descriptor signals(io);
    if (signalWakeFd() >= 0) {
        // A duplicate here too, so that the signal handlers' own descriptor stays open when this
        // one closes.
        signals.assign(dup(signalWakeFd()));
        awaitSignal(signals, io);
    }
    printPairingAddress(out, pairingAddress(base, signIn, DEFAULT_SYSOP), settings.terminal);
    // The pending accept and signal waits keep the loop from running out of work, so it returns
    // when awaitSignal stops it.
    io.run();
    // A terminating signal goes before a hang-up when both have come.
    if (int signo = terminateSignal(); signo != 0) endBySignal(signo);
    // Any other signal's end is a failure, so that Restart=on-failure brings the console back.
    writeLogLine(err, "ended by a hang-up signal (exit " + std::to_string(HANGUP_EXIT) + ")");
    return HANGUP_EXIT;
}

}  // namespace host
