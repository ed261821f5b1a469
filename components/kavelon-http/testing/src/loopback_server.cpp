/*
 * Runs a small server on its own thread that answers HTTP requests with scripted replies and logs
 * what it received. The constructor binds the socket and starts accept_loop, which spawns one
 * coroutine per connection according to the listener kind. For HTTP, serve_http logs the head,
 * collects the body, looks up a handler and lets write_reply send the result, with whatever delay,
 * cut or wrong length the script asks for. Routes, log and connection count are shared with the
 * caller's threads under one mutex, and changes to the log or count wake wait_until.
 */
#include <kavelon_http_testing/loopback_server.hpp>

#include "self_signed.hpp"

#include <kavelon_base/ascii.hpp>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kavelon_http_testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

ScriptedReply ScriptedReply::text(std::uint16_t status, std::string body, Headers headers) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

// Names match without regard to case, and the first match wins when a header is repeated; count
// tells how often it came.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (kavelon_base::ascii_iequals(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t LoggedRequest::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& [key, value] : headers) n += kavelon_base::ascii_iequals(key, name) ? 1 : 0;
    return n;
}

// Coroutines hold a plain pointer: the io_context is the first member, so
// it outlives everything they touch and destroys their frames last.
struct LoopbackServer::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    Listener kind = Listener::Http;
    std::unique_ptr<asio::ssl::context> tls;
    std::thread thread;

    // Guards routes, log and accepted. kind and tls need no lock: they are set before the thread
    // starts and only read afterwards.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<LoggedRequest> log;
    std::size_t accepted = 0;

    // Takes an index because a reference into log would dangle once another connection's push_back
    // moves the vector; entries are never removed, so the index stays good. Waiters are notified
    // after the unlock so that they can take the mutex at once.
    template <class F>
    void update(std::size_t index, F&& change) {
        {
            std::lock_guard lock(mutex);
            change(log[index]);
        }
        changed.notify_all();
    }
};

namespace {

using State = LoopbackServer::State;

std::string_view reason(std::uint16_t status) {
    const auto text = http::obsolete_reason(static_cast<http::status>(status));
    return text.empty() ? std::string_view("Status") : std::string_view(text.data(), text.size());
}

bool has_header(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (kavelon_base::ascii_iequals(key, name)) return true;
    }
    return false;
}

constexpr std::size_t GENERATED_PIECE = 256 * 1024;

const std::string& pattern_block() {
    static const std::string block = [] {
        // The 26 extra bytes let a full piece start at any offset from 0 to 25: the furthest ends
        // at 25 + 262144, inside the 262170 bytes. This relies on generated_byte repeating every
        // 26 positions.
        std::string out(GENERATED_PIECE + 26, '\0');
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = generated_byte(i);
        return out;
    }();
    return block;
}

// The body as the pieces it goes out in (chunk framing comes later).
std::vector<std::string_view> body_pieces(const ScriptedReply& reply) {
    // Generated bytes win over scripted chunks, and those over body. The views point into the
    // reply or the static block, so the reply must outlive them.
    std::vector<std::string_view> pieces;
    if (reply.generated_bytes > 0) {
        const std::size_t step = reply.chunked ? std::min(reply.chunk_bytes, GENERATED_PIECE) : GENERATED_PIECE;
        for (std::uint64_t at = 0; at < reply.generated_bytes;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(reply.generated_bytes - at, step));
            // Starts where the pattern left off: the second full piece begins at byte 262144, and
            // 262144 % 26 is 12, so it is read from offset 12 of the block.
            pieces.emplace_back(pattern_block().data() + at % 26, n);
            at += n;
        }
    } else if (reply.chunked && !reply.chunks.empty()) {
        for (const auto& chunk : reply.chunks) pieces.emplace_back(chunk);
    } else {
        const std::string_view body(reply.body);
        // The lower bound of 1 keeps the loop below moving when chunk_bytes is 0. An empty body
        // yields no pieces at all.
        const std::size_t step = reply.chunked ? std::max<std::size_t>(reply.chunk_bytes, 1) : std::max<std::size_t>(body.size(), 1);
        for (std::size_t at = 0; at < body.size(); at += step) pieces.push_back(body.substr(at, step));
    }
    return pieces;
}

std::uint64_t body_size(const ScriptedReply& reply) {
    std::uint64_t total = 0;
    for (const auto piece : body_pieces(reply)) total += piece.size();
    return reply.generated_bytes > 0 ? reply.generated_bytes : total;
}

asio::awaitable<void> hold(tcp::socket& socket) {
    // Keeps the connection open, silent, until the peer leaves or the server stops.
    char byte = 0;
    // Errors land in ec instead of being thrown, so the peer's close simply ends the loop. Reading
    // is what makes that close noticeable; the bytes themselves are dropped.
    beast::error_code ec;
    while (!ec) co_await socket.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> pause(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
}

// False when the connection must close after this reply.
asio::awaitable<bool> write_reply(State& state, tcp::socket& socket, std::size_t index, const ScriptedReply& reply) {
    co_await pause(reply.delay_before_head);
    std::string head = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reason(reply.status));
    for (const auto& [name, value] : reply.headers) head += fmt::format("{}: {}\r\n", name, value);
    if (reply.chunked) {
        // A framing header given by the script is left alone, here and for the length below, so
        // that it is not sent twice.
        if (!has_header(reply.headers, "transfer-encoding")) head += "Transfer-Encoding: chunked\r\n";
    } else if (!reply.no_length && !has_header(reply.headers, "content-length")) {
        // declared_length may differ from the real size; the body is still written as it is. With
        // 100 declared and 10 bytes of body, the peer waits for 90 more until the connection
        // closes.
        head += fmt::format("Content-Length: {}\r\n", reply.declared_length.value_or(body_size(reply)));
    }
    head += "\r\n";
    beast::error_code ec;
    co_await asio::async_write(socket, asio::buffer(head), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;

    std::uint64_t written = 0;
    bool first = true;
    for (auto piece : body_pieces(reply)) {
        if (!first) co_await pause(reply.delay_between_chunks);
        first = false;
        bool cut = false;
        // The limit counts body bytes without chunk framing. With a limit of 10 and pieces of 4,
        // the third piece would reach 12, so it is cut to 2. A limit equal to the body size also
        // counts as a cut, and a chunked reply then lacks its final chunk.
        if (reply.close_after_bytes && written + piece.size() >= *reply.close_after_bytes) {
            piece = piece.substr(0, static_cast<std::size_t>(*reply.close_after_bytes - written));
            cut = true;
        }
        std::vector<asio::const_buffer> out;
        std::string frame;
        if (reply.chunked) {
            // Chunk sizes are hexadecimal: a piece of 10 bytes is announced as "a". The frame
            // string has to live until the write below completes, since the buffers only point at
            // it.
            frame = fmt::format("{:x}\r\n", piece.size());
            out.push_back(asio::buffer(frame));
        }
        out.push_back(asio::buffer(piece.data(), piece.size()));
        if (reply.chunked) out.push_back(asio::buffer("\r\n", 2));
        // An empty chunk would read as the end of a chunked body, so it is not sent.
        if (!piece.empty() || !reply.chunked) {
            co_await asio::async_write(socket, out, asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec) {
            // Marks a failed body write, such as when the peer left early. A cut asked for by
            // close_after_bytes does not set it.
            state.update(index, [](LoggedRequest& r) { r.reply_cut = true; });
            co_return false;
        }
        written += piece.size();
        // Updated after each piece, so a waiting test can follow progress. It counts what the
        // socket took, not what the peer has read.
        state.update(index, [&](LoggedRequest& r) { r.reply_body_written = written; });
        if (cut) co_return false;
    }
    if (reply.chunked) {
        co_await asio::async_write(socket, asio::buffer("0\r\n\r\n", 5), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return false;
    }
    // Without a length the close itself marks the end of the body, and after a declared length
    // that may be wrong the peer could misread the next reply, so both end the connection.
    co_return !reply.no_length && !reply.declared_length;
}

Handler find_route(State& state, const std::string& method, const std::string& path) {
    std::lock_guard lock(state.mutex);
    const auto it = state.routes.find({method, path});
    // Returns a copy so that the handler runs with the mutex released and may itself call route.
    // Method and path must match exactly.
    if (it != state.routes.end()) return it->second;
    return [](const LoggedRequest&) { return ScriptedReply::text(404, "no route"); };
}

asio::awaitable<void> serve_http(State* state, tcp::socket socket) {
    // Lives across requests because a read may already have pulled in the start of the next one;
    // the parser is good for one message and is made anew.
    beast::flat_buffer buffer;
    while (true) {
        http::request_parser<http::buffer_body> parser;
        // Beast limits request bodies by default, which would make large uploads fail.
        parser.body_limit(boost::none);
        beast::error_code ec;
        co_await http::async_read_header(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        LoggedRequest entry;
        entry.arrived = Clock::now();
        const auto& message = parser.get();
        entry.method = std::string(message.method_string());
        entry.target = std::string(message.target());
        for (const auto& field : message) entry.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        std::size_t index = 0;
        {
            std::lock_guard lock(state->mutex);
            index = state->log.size();
            // Logged as soon as the head is in, with complete still to be set, so a test can
            // observe a request whose body is on its way.
            state->log.push_back(entry);
        }
        state->changed.notify_all();

        std::vector<char> piece(64 * 1024);
        while (!parser.is_done()) {
            parser.get().body().data = piece.data();
            parser.get().body().size = piece.size();
            co_await http::async_read_some(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            // need_buffer only says that the piece is full; the next round offers it again.
            if (ec == http::error::need_buffer) ec = {};
            // The parser leaves the unused room in size: 65000 left of 65536 means 536 bytes
            // arrived.
            const std::size_t got = piece.size() - parser.get().body().size;
            if (got > 0) {
                state->update(index, [&](LoggedRequest& r) {
                    r.body.append(piece.data(), got);
                    r.chunk_arrivals.push_back(Clock::now());
                    r.chunk_sizes.push_back(got);
                });
            }
            if (ec) co_return;
        }
        state->update(index, [](LoggedRequest& r) { r.complete = true; });
        {
            std::lock_guard lock(state->mutex);
            // The local copy dates from before the body was read; the handler needs the finished
            // entry.
            entry = state->log[index];
        }
        // Handlers run on the server's only thread, so one that blocks stalls every other
        // connection too.
        const ScriptedReply reply = find_route(*state, entry.method, entry.path())(entry);
        if (reply.silent) {
            co_await hold(socket);
            co_return;
        }
        if (reply.hang_up) {
            // The request is already logged as complete, but the peer gets no byte of an answer.
            socket.shutdown(tcp::socket::shutdown_both, ec);
            co_return;
        }
        const bool keep = co_await write_reply(*state, socket, index, reply);
        if (!keep || !parser.get().keep_alive()) {
            socket.shutdown(tcp::socket::shutdown_both, ec);
            co_return;
        }
    }
}

// Goes no further than the handshake: afterwards bytes are read from the raw socket and dropped,
// and no request is logged. A client that rejects the certificate normally ends it at the
// handshake.
asio::awaitable<void> serve_tls(State* state, tcp::socket socket) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *state->tls);
    beast::error_code ec;
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    co_await hold(stream.next_layer());
}

asio::awaitable<void> accept_loop(State* state) {
    while (true) {
        beast::error_code ec;
        tcp::socket socket = co_await state->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        // A reply's head and body go out in separate writes: without this the
        // body of an answer on a kept connection waits for the peer's delayed
        // acknowledgement, as no real server lets it.
        socket.set_option(tcp::no_delay(true), ec);
        {
            std::lock_guard lock(state->mutex);
            // Counts connections of each listener kind, before any byte is read from them.
            ++state->accepted;
        }
        state->changed.notify_all();
        auto executor = state->acceptor.get_executor();
        switch (state->kind) {
            case Listener::Http:
                asio::co_spawn(executor, serve_http(state, std::move(socket)), asio::detached);
                break;
            case Listener::Silent:
                // The socket is a parameter, not a capture: parameters live in the coroutine's
                // frame, while the lambda and its captures are gone once this statement ends.
                asio::co_spawn(executor, [](tcp::socket s) -> asio::awaitable<void> { co_await hold(s); }(std::move(socket)),
                               asio::detached);
                break;
            case Listener::SelfSignedTls:
                asio::co_spawn(executor, serve_tls(state, std::move(socket)), asio::detached);
                break;
        }
    }
}

}  // namespace

LoopbackServer::LoopbackServer(Listener kind, std::uint16_t port, std::string_view address)
    : state_(std::make_shared<State>()) {
    state_->kind = kind;
    if (kind == Listener::SelfSignedTls) {
        state_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        use_self_signed_certificate(state_->tls->native_handle(), "127.0.0.1");
    }
    // Port 0 lets the system choose a free one, which port() then reports.
    const tcp::endpoint local(asio::ip::make_address(address), port);
    state_->acceptor.open(local.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(local);
    state_->acceptor.listen();
    asio::co_spawn(state_->io, accept_loop(state_.get()), asio::detached);
    // Started last: the socket is already listening, so clients can connect once the constructor
    // returns, and a failed bind throws before there is a thread to join.
    state_->thread = std::thread([state = state_] { state->io.run(); });
}

LoopbackServer::~LoopbackServer() {
    // Makes run() return without waiting for open connections or pending delays. The join must
    // follow, since destroying a joinable thread terminates the program.
    state_->io.stop();
    state_->thread.join();
}

std::uint16_t LoopbackServer::port() const { return state_->acceptor.local_endpoint().port(); }

std::string LoopbackServer::url(std::string_view path) const {
    const auto local = state_->acceptor.local_endpoint();
    const std::string host = local.address().to_string();
    return fmt::format("http://{}:{}{}", local.address().is_v6() ? "[" + host + "]" : host, local.port(), path);
}

void LoopbackServer::route(std::string method, std::string path, ScriptedReply reply) {
    route(std::move(method), std::move(path), Handler([reply = std::move(reply)](const LoggedRequest&) { return reply; }));
}

void LoopbackServer::route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    // Replaces an earlier handler for the same method and path, also while the server is running.
    state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<LoggedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(state_->mutex);
    // Hands out a copy, so the caller can walk through it while new requests arrive.
    return state_->log;
}

std::size_t LoopbackServer::connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

bool LoopbackServer::wait_until(const std::function<bool(const std::vector<LoggedRequest>&)>& ready,
                                std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // ready is called with the mutex held, so it must look only at the log it is given; calling
    // requests() or connections() from it would deadlock. It is checked once before waiting, and
    // on timeout its last result is returned.
    return state_->changed.wait_for(lock, timeout, [&] { return ready(state_->log); });
}

}  // namespace kavelon_http_testing
