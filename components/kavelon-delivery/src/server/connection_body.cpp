#include "server/connection.hpp"

#include <unistd.h>

#include <cstdio>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace kavelon_delivery::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kAhead = 1 << 20;
// A waiting writer is woken at once for an item that came slowly; items
// that come fast are let gather up to this much first.
constexpr std::size_t kBatch = 128 << 10;
constexpr std::chrono::milliseconds kSlowItem{1};

}  // namespace

// A body of blocks is pulled on the blocking pool ahead of the socket, up
// to kAhead bytes; whatever arrived while a write was in flight leaves in
// the next write, gathered without copying.
struct Connection::Pipe {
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

void Connection::start_body() {
    if (stream_body_->gives_file_pieces()) return start_file_body();
    pipe_ = std::make_shared<Pipe>();
    pipe_->puller_running = true;
    start_puller();
    pump();
}

void Connection::start_puller() {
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

void Connection::pump() {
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

void Connection::write_batch() {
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

// A body of pieces leaves from the blocking pool, files by sendfile. The
// sender has a descriptor of its own, so closing the connection never
// races with a send.
void Connection::start_file_body() {
    beast::error_code ec;
    stream_.socket().native_non_blocking(true, ec);
    const int socket = ec ? -1 : ::dup(stream_.socket().native_handle());
    if (socket < 0) return close();
    sender_ = std::make_shared<BodySender>(socket, stream_body_, chunked_);
    send_pieces();
}

void Connection::send_pieces() {
    watch_sender(++generation_, sender_->progress());
    core_->runtime.spawn_blocking([self = shared_from_this(), sender = sender_] {
        const BodySender::Report report = sender->run();
        asio::post(self->stream_.get_executor(), [self, report] { self->on_pieces_sent(report); });
    });
}

// Only the producer can make a send wait: one that gives nothing for a whole
// period is cut off, however long the sending has run.
void Connection::watch_sender(std::uint64_t generation, std::uint64_t seen) {
    if (idle_limit_ >= kNoTimer) return;
    idle_timer_.expires_after(idle_limit_);
    idle_timer_.async_wait([self = shared_from_this(), generation, seen](beast::error_code ec) {
        if (ec || self->generation_ != generation || !self->sender_) return;
        const std::uint64_t now = self->sender_->progress();
        if (now != seen) return self->watch_sender(generation, now);
        self->close();
    });
}

void Connection::on_pieces_sent(BodySender::Report report) {
    ++generation_;
    idle_timer_.cancel();
    if (closed_ || !sender_) return;
    written_ += report.sent;
    switch (report.outcome) {
        case BodySender::Outcome::Ended: return end_body();
        case BodySender::Outcome::Failed: return close();
        case BodySender::Outcome::SocketFull: break;
    }
    stream_.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->close();
        if (!self->closed_ && self->sender_) self->send_pieces();
    });
}

void Connection::end_body() {
    stop_body();
    if (expected_ && written_ != *expected_) return close();
    if (!chunked_) return body_sent();
    out_ = "0\r\n\r\n";
    asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        self->body_sent();
    });
}

void Connection::stop_body() {
    if (pipe_) {
        std::lock_guard lock(pipe_->mutex);
        pipe_->gone = true;
        pipe_->blocks.clear();
    }
    pipe_.reset();
    if (sender_) sender_->stop();
    sender_.reset();
    stream_body_.reset();
    batch_.clear();
}

}  // namespace kavelon_delivery::server
