#include "kavelon_delivery/server/server.hpp"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_delivery/server/handlers.hpp"
#include "kavelon_delivery/server/responses.hpp"
#include "kavelon_delivery/server/state.hpp"

namespace kavelon_delivery::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kLogTarget = "kavelon_delivery::server";
constexpr std::size_t kHeadLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 64 * 1024;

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

class Connection;

}  // namespace

struct DeliveryServer::Core : std::enable_shared_from_this<DeliveryServer::Core> {
    Core(Runtime& rt, AppState st, ServerOptions o)
        : runtime(rt), acceptor(asio::make_strand(rt.io())), state(std::move(st)), options(o) {}

    void accept();
    void stop_accepting();
    // Closes idle connections and lets busy ones end after their answer;
    // with `force` every connection is dropped.
    void drain(bool force);
    void add(Connection* c, std::weak_ptr<Connection> w);
    void remove(Connection* c);

    Runtime& runtime;
    tcp::acceptor acceptor;
    AppState state;
    ServerOptions options;
    std::size_t max_connections = 0;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable ended;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    bool accepting = true;
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<DeliveryServer::Core> core, tcp::socket socket)
        : core_(std::move(core)), stream_(std::move(socket)), idle_timer_(stream_.get_executor()),
          request_timer_(stream_.get_executor()) {}
    ~Connection() { core_->remove(this); }

    void start() {
        core_->add(this, weak_from_this());
        read_head();
    }

    // From the server, on any thread.
    void drain(bool force) {
        asio::post(stream_.get_executor(), [self = shared_from_this(), force] {
            self->keep_alive_ = false;
            if (force || self->reading_head_) self->close();
        });
    }

private:
    const AppState& state() const { return core_->state; }

    void read_head() {
        if (core_->stopping) return close();
        reading_head_ = true;
        head_.emplace();
        head_->header_limit(kHeadLimit);
        head_->body_limit(boost::none);
        stream_.expires_after(core_->options.head_timeout);
        http::async_read_header(stream_, buffer_, *head_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
    }

    void on_head(beast::error_code ec) {
        reading_head_ = false;
        if (ec == http::error::header_limit) return reject(431);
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

    void read_body() {
        body_.emplace(std::move(*head_));
        body_->body_limit(kBodyLimit);
        stream_.expires_after(core_->options.request_timeout);
        http::async_read(stream_, buffer_, *body_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->on_body(ec);
        });
    }

    void on_body(beast::error_code ec) {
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

    void reject(unsigned status) {
        keep_alive_ = false;
        respond(plain_status(status));
    }

    // The layers: headers outermost, then the gate, then the time-out.
    void dispatch() {
        stream_.expires_never();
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

    void respond(Response r) {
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
        if (send_body && r.stream) {
            stream_body_ = std::shared_ptr<ByteStream>(std::move(r.stream));
            idle_limit_ = r.stream_idle;
        }
        written_ = 0;
        asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            if (self->stream_body_) return self->start_body();
            self->answered();
        });
    }

    // The body is pulled on the blocking pool ahead of the socket, up to
    // kAhead bytes; whatever arrived while a write was in flight leaves in
    // the next write, gathered without copying.
    struct Pipe {
        std::mutex mutex;
        std::vector<ByteBlock> blocks;
        std::size_t bytes = 0;
        bool ended = false;
        bool failed = false;
        bool writer_waiting = false;
        bool puller_running = false;
        bool gone = false;
        std::chrono::steady_clock::time_point last_item = std::chrono::steady_clock::now();
    };
    static constexpr std::size_t kAhead = 1 << 20;
    // A waiting writer is woken at once for an item that came slowly; items
    // that come fast are let gather up to this much first.
    static constexpr std::size_t kBatch = 128 << 10;
    static constexpr std::chrono::milliseconds kSlowItem{1};

    void start_body() {
        pipe_ = std::make_shared<Pipe>();
        pipe_->puller_running = true;
        start_puller();
        pump();
    }

    void start_puller() {
        core_->runtime.spawn_blocking([pipe = pipe_, body = stream_body_, strand = stream_.get_executor(),
                                       weak = weak_from_this()] {
            for (;;) {
                {
                    std::lock_guard lock(pipe->mutex);
                    if (pipe->gone || pipe->bytes >= kAhead) {
                        pipe->puller_running = false;
                        return;
                    }
                }
                auto item = body->next();
                bool wake = false;
                bool last = false;
                {
                    std::lock_guard lock(pipe->mutex);
                    const auto now = std::chrono::steady_clock::now();
                    const bool slow = now - pipe->last_item > kSlowItem;
                    pipe->last_item = now;
                    if (!item) {
                        pipe->ended = last = true;
                    } else if (!item->has_value()) {
                        pipe->failed = last = true;
                    } else if (!item->value().empty()) {
                        pipe->bytes += item->value().size();
                        pipe->blocks.push_back(std::move(item->value()));
                    }
                    wake = pipe->writer_waiting &&
                           (last || (!pipe->blocks.empty() && (slow || pipe->bytes >= kBatch)));
                    if (wake) pipe->writer_waiting = false;
                    if (last) pipe->puller_running = false;
                }
                if (wake) {
                    asio::post(strand, [weak] {
                        if (auto self = weak.lock()) self->pump();
                    });
                }
                if (last) return;
            }
        });
    }

    void pump() {
        // A wake-up from the puller and the idle timer may both come.
        if (closed_ || !pipe_ || writing_) return;
        bool ended = false;
        bool failed = false;
        bool restart = false;
        {
            std::lock_guard lock(pipe_->mutex);
            batch_.clear();
            batch_.swap(pipe_->blocks);
            pipe_->bytes = 0;
            ended = pipe_->ended;
            failed = pipe_->failed;
            if (batch_.empty() && !ended && !failed) pipe_->writer_waiting = true;
            if (!pipe_->puller_running && !ended && !failed) restart = pipe_->puller_running = true;
        }
        if (restart) start_puller();
        if (!batch_.empty()) return write_batch();
        if (failed) return close();  // the head is out: end the answer short
        if (ended) return end_body();
        const std::uint64_t generation = ++generation_;
        if (idle_limit_ < kNoTimer) {
            idle_timer_.expires_after(idle_limit_);
            idle_timer_.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
                if (ec || self->generation_ != generation || !self->pipe_) return;
                bool stalled = false;
                {
                    std::lock_guard lock(self->pipe_->mutex);
                    stalled = std::chrono::steady_clock::now() - self->pipe_->last_item >= self->idle_limit_ &&
                              self->pipe_->blocks.empty();
                    if (!stalled) self->pipe_->writer_waiting = false;
                }
                // The producer stalled: the body is cut off. Otherwise what
                // it gave leaves now and the wait starts again.
                if (stalled) return self->close();
                self->pump();
            });
        }
    }

    void write_batch() {
        ++generation_;
        idle_timer_.cancel();
        std::size_t total = 0;
        for (const auto& b : batch_) total += b.size();
        written_ += total;
        buffers_.clear();
        if (chunked_) {
            char size_line[24];
            const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", total);
            out_.assign(size_line, static_cast<std::size_t>(n));
            buffers_.push_back(asio::buffer(out_));
        }
        for (const auto& b : batch_) buffers_.push_back(asio::buffer(b));
        if (chunked_) buffers_.push_back(asio::buffer("\r\n", 2));
        writing_ = true;
        asio::async_write(stream_, buffers_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return self->close();
            self->pump();
        });
    }

    void end_body() {
        stop_body();
        if (expected_ && written_ != *expected_) return close();
        if (!chunked_) return answered();
        out_ = "0\r\n\r\n";
        asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->answered();
        });
    }

    void stop_body() {
        if (pipe_) {
            std::lock_guard lock(pipe_->mutex);
            pipe_->gone = true;
            pipe_->blocks.clear();
        }
        pipe_.reset();
        stream_body_.reset();
        batch_.clear();
    }

    void answered() {
        if (!keep_alive_ || core_->stopping) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return close();
        }
        read_head();
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        ++generation_;
        stop_body();
        idle_timer_.cancel();
        request_timer_.cancel();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    std::shared_ptr<DeliveryServer::Core> core_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<http::string_body>> body_;
    asio::steady_timer idle_timer_;
    asio::steady_timer request_timer_;
    Request request_;
    bool keep_alive_ = false;
    bool head_request_ = false;
    bool reading_head_ = false;
    bool closed_ = false;
    bool chunked_ = false;
    bool writing_ = false;
    std::optional<std::uint64_t> expected_;
    std::uint64_t written_ = 0;
    std::string out_;
    std::shared_ptr<Pipe> pipe_;
    std::vector<ByteBlock> batch_;
    std::vector<asio::const_buffer> buffers_;
    std::shared_ptr<ByteStream> stream_body_;
    std::chrono::nanoseconds idle_limit_ = std::chrono::nanoseconds::max();
    std::uint64_t generation_ = 0;
};

}  // namespace

void DeliveryServer::Core::add(Connection* c, std::weak_ptr<Connection> w) {
    std::lock_guard lock(mutex);
    connections.emplace(c, std::move(w));
}

void DeliveryServer::Core::remove(Connection* c) {
    std::lock_guard lock(mutex);
    connections.erase(c);
    if (connections.empty()) ended.notify_all();
}

void DeliveryServer::Core::accept() {
    acceptor.async_accept(asio::make_strand(runtime.io()), [self = shared_from_this()](beast::error_code ec,
                                                                                       tcp::socket socket) {
        if (ec == asio::error::operation_aborted || self->stopping) return;
        if (ec) {
            LOG_WARN(kLogTarget, "LAN delivery server accept failed error={}", ec.message());
        } else {
            std::size_t open = 0;
            {
                std::lock_guard lock(self->mutex);
                open = self->connections.size();
            }
            if (open >= self->max_connections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Connection>(self, std::move(socket))->start();
            }
        }
        self->accept();
    });
}

void DeliveryServer::Core::stop_accepting() {
    stopping = true;
    asio::post(acceptor.get_executor(), [self = shared_from_this()] {
        beast::error_code ignored;
        self->acceptor.close(ignored);
    });
}

void DeliveryServer::Core::drain(bool force) {
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex);
        for (auto& [_, weak] : connections) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
    }
    for (auto& c : open) c->drain(force);
}

std::expected<DeliveryServer, DeliveryError> DeliveryServer::start(TransferSession session,
                                                                   std::shared_ptr<const Clock> clock,
                                                                   std::optional<std::string> host,
                                                                   const tcp::endpoint& bind, Runtime& runtime,
                                                                   ServerOptions options) {
    const TransferLimits& limits = session.limits();
    AppState state{clock, session, std::make_shared<Semaphore>(limits.max_parallel),
                   std::make_shared<Semaphore>(std::max<std::size_t>(limits.max_requests, 1)),
                   std::make_shared<const DavIndex>(*session.manifest()), options.request_timeout,
                   limits.stream_idle, &runtime};
    auto core = std::make_shared<Core>(runtime, std::move(state), options);
    core->max_connections = 4 * std::max<std::size_t>(limits.max_requests, 1);
    beast::error_code ec;
    core->acceptor.open(bind.protocol(), ec);
    if (!ec) core->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) core->acceptor.bind(bind, ec);
    if (!ec) core->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(DeliveryError::io(IoError::from(ec)));
    const tcp::endpoint local = core->acceptor.local_endpoint(ec);
    if (ec) return std::unexpected(DeliveryError::io(IoError::from(ec)));

    std::string host_text = host ? *host : local.address().to_string();
    while (!host_text.empty() && host_text.back() == '/') host_text.pop_back();
    const std::string base = "http://" + host_text + ":" + std::to_string(local.port());

    DeliveryServer server;
    server.link_ = pairing_link(base, session.pairing_token()).text();
    server.webdav_url_ = base + "/dav";
    server.webdav_password_ = session.webdav_password();
    auto qr = qr_matrix(server.link_);
    if (!qr) return std::unexpected(qr.error());
    server.qr_ = std::move(*qr);
    server.fingerprint_ = session.fingerprint();
    server.local_addr_ = local;
    asio::post(core->acceptor.get_executor(), [core] { core->accept(); });
    server.core_ = std::move(core);
    return server;
}

DeliveryServer::DeliveryServer(DeliveryServer&&) noexcept = default;
DeliveryServer& DeliveryServer::operator=(DeliveryServer&&) noexcept = default;

DeliveryServer::~DeliveryServer() {
    if (!core_) return;
    core_->stop_accepting();
    core_->drain(false);
}

void DeliveryServer::shutdown() {
    if (!core_) return;
    auto core = std::move(core_);
    core->stop_accepting();
    core->drain(false);
    std::unique_lock lock(core->mutex);
    const bool ended = core->ended.wait_for(lock, core->options.shutdown_grace,
                                            [&] { return core->connections.empty(); });
    lock.unlock();
    if (!ended) core->drain(true);
}

}  // namespace kavelon_delivery::server
