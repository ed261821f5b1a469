#include "server/piece_sender.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

namespace kavelon_delivery::server {
namespace {

// Each piece passes the body's liveness check; this many bytes at most
// leave after a session ends.
constexpr std::size_t kPiece = 1 << 20;

// sendfile raises SIGPIPE on a closed connection, where send would not:
// it stays blocked on this thread and is taken before the mask returns.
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

}  // namespace

PieceSender::~PieceSender() { ::close(socket_); }

PieceSender::Report PieceSender::run() {
    const QuietPipe quiet;
    Report report;
    while (!stopped_) {
        if (!piece_ || piece_->size == 0) {
            auto item = body_->next_piece(kPiece);
            if (!item) return {Outcome::Ended, report.sent};
            if (!item->has_value()) return report;
            piece_ = **item;
            continue;
        }
        off_t offset = static_cast<off_t>(piece_->offset);
        const ssize_t n = ::sendfile(socket_, piece_->fd, &offset, piece_->size);
        if (n > 0) {
            const auto sent = static_cast<std::size_t>(n);
            piece_->offset += sent;
            piece_->size -= sent;
            report.sent += sent;
        } else if (n < 0 && errno == EAGAIN) {
            return {Outcome::SocketFull, report.sent};
        } else if (n == 0 || errno != EINTR) {
            return report;  // the file ended before its range, or the socket failed
        }
    }
    return report;
}

}  // namespace kavelon_delivery::server
