/*
 * Serves the requests of a client socket one after another: read a head, read a small body if
 * there is one, run the route on the blocking pool, write the answer, then start again or close.
 * on_head chooses between rejecting, reading a body and dispatching; dispatch comes back through
 * respond, and answered closes the loop. Pending reads and writes hold a shared_ptr to the
 * connection, so it lives until the last of them returns. State that changes belongs to the
 * stream's executor, so other threads post there first, as drain and the worker do.
 */
#include "server/connection.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "kavelon_base/ascii.hpp"
#include "kavelon_delivery/server/handlers.hpp"
#include "kavelon_delivery/server/responses.hpp"

namespace kavelon_delivery::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kHeadLimit = 16 * 1024;
// The limit is inclusive: a declared length of 65536 bytes is read and 65537 is not. A chunked
// body declares no length and is measured while it is read.
constexpr std::uint64_t kBodyLimit = 64 * 1024;

// script-src names no origin, so pages may carry inline scripts but cannot load a script file, not
// even from this server. respond adds the set to whatever it writes, rejections and time-outs
// included.
constexpr std::pair<std::string_view, std::string_view> kSecurityHeaders[] = {
    {"content-security-policy",
     "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; img-src "
     "'self' data: blob:; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
    {"x-content-type-options", "nosniff"},
    {"referrer-policy", "no-referrer"},
    {"x-frame-options", "DENY"},
    {"cache-control", "no-store"},
};

void security_headers(Response& r) {
    for (const auto& [name, value] : kSecurityHeaders) r.headers.set(name, std::string(value));
}

Response plain_status(unsigned status) {
    Response r;
    r.status = status;
    return r;
}

}  // namespace

Connection::Connection(std::shared_ptr<DeliveryServer::Core> core, tcp::socket socket, asio::ip::address from)
    : core_(std::move(core)), from_(std::move(from)), stream_(std::move(socket)),
      idle_timer_(stream_.get_executor()), request_timer_(stream_.get_executor()) {}

Connection::~Connection() {
    if (sender_) sender_->stop();
    core_->remove(this);
}

// Not part of the constructor, because weak_from_this and shared_from_this need a shared_ptr that
// already owns the connection.
void Connection::start() {
    core_->add(this, weak_from_this(), from_);
    read_head();
}

void Connection::drain(bool force) {
    asio::post(stream_.get_executor(), [self = shared_from_this(), force] {
        self->keep_alive_ = false;
        // A connection that is busy with a request is left to finish; with keep_alive_ cleared,
        // answered closes it instead of reading another head.
        if (force || self->reading_head_) self->close();
    });
}

void Connection::read_head() {
    if (core_->stopping) return close();
    reading_head_ = true;
    core_->waiting(this, true);
    head_.emplace();
    head_->header_limit(kHeadLimit);
    // on_head weighs the declared length itself. The parser's default limit would fail the header
    // read for a large one, which would then end as 400 instead of 413.
    head_->body_limit(boost::none);
    stream_.expires_after(core_->options.head_timeout);
    http::async_read_header(stream_, buffer_, *head_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
}

void Connection::on_head(beast::error_code ec) {
    reading_head_ = false;
    core_->waiting(this, false);
    if (ec == http::error::header_limit) return reject(431);
    // The client went away or stayed silent, or the connection was closed here, so there is nobody
    // to answer; an error that gets past this test is answered as a bad request.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset || closed_) {
        return close();
    }
    if (ec) return reject(400);
    const auto& h = head_->get();
    request_ = Request{};
    request_.method = std::string(h.method_string());
    const std::string_view target = h.target();
    const auto q = target.find('?');
    request_.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) request_.query = std::string(target.substr(q + 1));
    for (const auto& field : h) request_.headers.add(std::string(field.name_string()), std::string(field.value()));
    keep_alive_ = h.keep_alive() && !core_->stopping;
    head_request_ = request_.method == "HEAD";

    if (head_->is_done()) return dispatch();
    const bool json = takes_json_body(request_);
    const auto length = head_->content_length();
    if (length && *length > kBodyLimit) {
        // Nothing of an oversized body is read; the connection cannot be
        // reused after it.
        keep_alive_ = false;
        if (json) return reject(413);
        return dispatch();
    }
    // Comes after the length check, so a client that waits for permission is not invited to send a
    // body that is too large by its own declaration. `cont` is captured to keep the bytes alive
    // until the write ends.
    if (const auto expect = request_.headers.get("expect"); expect && kavelon_base::ascii_iequals(*expect, "100-continue")) {
        auto cont = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
        asio::async_write(stream_, asio::buffer(*cont),
                          [self = shared_from_this(), cont](beast::error_code wec, std::size_t) {
                              if (wec) return self->close();
                              self->read_body();
                          });
        return;
    }
    read_body();
}

void Connection::read_body() {
    body_.emplace(std::move(*head_));
    body_->body_limit(kBodyLimit);
    stream_.expires_after(core_->options.request_timeout);
    http::async_read(stream_, buffer_, *body_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->on_body(ec);
    });
}

void Connection::on_body(beast::error_code ec) {
    if (ec == http::error::body_limit) {
        keep_alive_ = false;
        if (takes_json_body(request_)) return reject(413);
        return dispatch();
    }
    if (ec) return close();
    request_.body = std::move(body_->get().body());
    body_.reset();
    dispatch();
}

void Connection::reject(unsigned status) {
    keep_alive_ = false;
    respond(plain_status(status));
}

// The layers: headers outermost, then the gate, then the time-out.
void Connection::dispatch() {
    stream_.expires_never();
    // The slot taken here is given back once, by whichever of the timer and the worker sets `done`
    // first; the loser returns without answering. `done` belongs to this request and not to the
    // connection, because a route that overruns its limit goes on running and may finish while a
    // later request is being served.
    if (!state().gate->try_acquire()) return respond(responses::error_response(DeliveryError::server("busy")));
    auto done = std::make_shared<std::atomic<bool>>(false);
    const auto limit = core_->options.request_timeout;
    if (limit < kNoTimer) {
        request_timer_.expires_after(limit);
        request_timer_.async_wait([self = shared_from_this(), done](beast::error_code ec) {
            if (ec || done->exchange(true)) return;
            self->state().gate->release();
            self->respond(responses::error_response(DeliveryError::server("timeout")));
        });
    }
    core_->runtime.spawn_blocking([self = shared_from_this(), request = std::move(request_), done]() mutable {
        auto answer = std::make_shared<Response>(route(self->state(), request));
        asio::post(self->stream_.get_executor(), [self, answer, done] {
            if (done->exchange(true)) return;
            self->request_timer_.cancel();
            self->state().gate->release();
            self->respond(std::move(*answer));
        });
    });
}

void Connection::respond(Response r) {
    if (closed_) return;
    security_headers(r);
    const bool no_body_status = r.status == 204 || r.status == 304 || r.status < 200;
    const bool send_body = !head_request_ && !r.head_only && !no_body_status;
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " ";
    head += std::string_view(http::obsolete_reason(static_cast<http::status>(r.status)));
    head += "\r\n";
    for (const auto& [name, value] : r.headers.fields()) head += name + ": " + value + "\r\n";
    chunked_ = false;
    expected_ = std::nullopt;
    // A streamed answer with a known length is checked against it in end_body; without one, chunks
    // mark where it ends.
    if (r.stream) {
        if (const auto cl = r.headers.get("content-length")) {
            expected_ = std::stoull(std::string(*cl));
        } else {
            chunked_ = true;
            head += "transfer-encoding: chunked\r\n";
        }
    } else if (!no_body_status && !r.headers.get("content-length") && !r.head_only) {
        head += "content-length: " + std::to_string(r.body.size()) + "\r\n";
    }
    if (!keep_alive_) head += "connection: close\r\n";
    head += "\r\n";
    if (send_body && !r.stream) head += r.body;
    out_ = std::move(head);
    on_sent_ = nullptr;
    if (send_body && r.stream) {
        stream_body_ = std::shared_ptr<ByteStream>(std::move(r.stream));
        idle_limit_ = r.stream_idle;
        on_sent_ = std::move(r.on_sent);
    }
    written_ = 0;
    asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        if (self->stream_body_) return self->start_body();
        self->answered();
    });
}

void Connection::body_sent() {
    // Taken out before the call, so it runs once at most; close clears it, so a body that was cut
    // off does not report as sent.
    if (auto sent = std::exchange(on_sent_, nullptr)) sent();
    answered();
}

void Connection::answered() {
    if (!keep_alive_ || core_->stopping) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return close();
    }
    read_head();
}

void Connection::close() {
    if (closed_) return;
    closed_ = true;
    on_sent_ = nullptr;
    core_->closed(this);
    // Cancelling a timer does not recall a handler that is already queued; the new number makes
    // such an idle handler return without acting.
    ++generation_;
    stop_body();
    idle_timer_.cancel();
    request_timer_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
}

}  // namespace kavelon_delivery::server
