#include "server/body_sender.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace kavelon_delivery::server {
namespace {

// Each piece passes the body's liveness check; this many bytes at most
// leave after a session ends.
constexpr std::size_t kPiece = 1 << 20;
constexpr int kFullWaitMs = 20;

// sendfile raises SIGPIPE on a closed connection, where send can be told
// not to: it stays blocked on this thread and is taken before the mask
// returns.
class QuietPipe {
public:
    QuietPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~QuietPipe() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&old_, SIGPIPE) == 0) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t pipe_{};
    sigset_t old_{};
};

std::size_t size_of(const ByteBlock& b) { return b.size(); }
std::size_t size_of(const FilePiece& p) { return p.size; }

}  // namespace

BodySender::~BodySender() { ::close(socket_); }

BodySender::Report BodySender::run() {
    const QuietPipe quiet;
    Report report;
    while (!stopped_) {
        Step step = Step::Again;
        if (!piece_ && !ended_) {
            step = take();
        } else if (!lines_.empty()) {
            step = send_lines(piece_.has_value());
        } else if (piece_) {
            step = send_piece(report);
        } else {
            return {Outcome::Ended, report.sent};
        }
        if (step == Step::Full && !writable_soon()) return {Outcome::SocketFull, report.sent};
        if (step == Step::Failed) return report;
    }
    return report;
}

// A client that reads as fast as the sender drains a full socket in
// moments, and handing the send to the network thread and back costs more
// than that on a busy machine; a slower one gets the thread back soon.
bool BodySender::writable_soon() const {
    pollfd writable{socket_, POLLOUT, 0};
    return ::poll(&writable, 1, kFullWaitMs) == 1;
}

BodySender::Step BodySender::take() {
    auto item = body_->next_piece(kPiece);
    ++progress_;
    if (!item) {
        ended_ = true;
        return Step::Again;
    }
    if (!item->has_value()) return Step::Failed;
    const std::size_t size = std::visit([](const auto& p) { return size_of(p); }, **item);
    if (size == 0) return Step::Again;
    piece_ = std::move(**item);
    block_at_ = 0;
    if (chunked_) lines_ += fmt::format("{:x}\r\n", size);
    return Step::Again;
}

BodySender::Step BodySender::send_lines(bool more) {
    const ssize_t n = ::send(socket_, lines_.data(), lines_.size(), MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    if (n > 0) lines_.erase(0, static_cast<std::size_t>(n));
    return sent(n, nullptr);
}

BodySender::Step BodySender::send_piece(Report& report) {
    ssize_t n = 0;
    bool done = false;
    if (auto* block = std::get_if<ByteBlock>(&*piece_)) {
        n = ::send(socket_, block->data() + block_at_, block->size() - block_at_, MSG_NOSIGNAL);
        if (n > 0) block_at_ += static_cast<std::size_t>(n);
        done = block_at_ == block->size();
        if (done) body_->give_back(std::move(*block));
    } else {
        auto& file = std::get<FilePiece>(*piece_);
        off_t offset = static_cast<off_t>(file.offset);
        n = ::sendfile(socket_, file.fd, &offset, file.size);
        if (n == 0) return Step::Failed;  // the file ended before its range
        if (n > 0) {
            file.offset += static_cast<std::size_t>(n);
            file.size -= static_cast<std::size_t>(n);
        }
        done = file.size == 0;
    }
    if (done) {
        piece_.reset();
        if (chunked_) lines_ = "\r\n";
    }
    return sent(n, &report);
}

BodySender::Step BodySender::sent(ssize_t n, Report* report) {
    if (n > 0) {
        ++progress_;
        if (report != nullptr) report->sent += static_cast<std::size_t>(n);
        return Step::Again;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Step::Full;
    return errno == EINTR ? Step::Again : Step::Failed;
}

}  // namespace kavelon_delivery::server
