// The receiving side's spool: a pump takes every message off the channel as
// it arrives and appends it to a hidden file, so a sender that runs ahead of
// the receiver's confirmation or its disk never fills memory. The file is
// emptied whenever the reader has caught up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "kavelon_base/temp_file.hpp"
#include "kavelon_delivery/p2p/driver.hpp"

namespace kavelon_delivery {

using transport::TransportError;

namespace {

enum Record : std::uint8_t { kMessage = 0, kClosed = 1, kFailed = 2 };

IoError last_error() { return IoError::from_errno(errno); }

bool write_all(int fd, const std::uint8_t* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

bool read_all(int fd, std::uint8_t* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
    return true;
}

}  // namespace

class InternetDriver::Spool {
public:
    static std::expected<std::unique_ptr<Spool>, IoError> create(const std::filesystem::path& folder,
                                                                 PeerConnection& peer) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected(IoError::from(ec));
        auto temp = kavelon_base::open_temp_in(folder);
        if (!temp) return std::unexpected(IoError::from(temp.error()));
        return std::unique_ptr<Spool>(new Spool(temp->fd, std::move(temp->path), peer));
    }

    ~Spool() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }

    // The next record, as the channel would have given it.
    std::expected<Incoming, DriverError> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [&] { return read_ < write_ || error_; }))
            return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::OpenTimeout)));
        if (read_ == write_) return std::unexpected(DriverError::of(DeliveryError::io(*error_)));
        std::uint8_t head[5];
        if (!read_all(fd_, head, sizeof head, static_cast<off_t>(read_)))
            return std::unexpected(DriverError::of(DeliveryError::io(last_error())));
        const std::uint32_t n = (std::uint32_t{head[1]} << 24) | (std::uint32_t{head[2]} << 16) |
                                (std::uint32_t{head[3]} << 8) | head[4];
        std::vector<std::uint8_t> bytes(n);
        if (!read_all(fd_, bytes.data(), n, static_cast<off_t>(read_ + 5)))
            return std::unexpected(DriverError::of(DeliveryError::io(last_error())));
        read_ += 5 + n;
        if (read_ == write_) {
            // Caught up: start the file over so it only grows while we lag.
            if (::ftruncate(fd_, 0) == 0) read_ = write_ = 0;
        }
        if (head[0] == kClosed) return Incoming{Incoming::Kind::Closed, {}, {}};
        if (head[0] == kFailed) return Incoming{Incoming::Kind::Failed, {}, std::string(bytes.begin(), bytes.end())};
        return Incoming{Incoming::Kind::Message, std::move(bytes), {}};
    }

    std::uint64_t pending() const {
        std::lock_guard lock(mutex_);
        return write_ - read_;
    }

private:
    Spool(int fd, std::filesystem::path path, PeerConnection& peer)
        : fd_(fd), path_(std::move(path)), peer_(peer), thread_([this] { pump(); }) {}

    void pump() {
        while (!stop_) {
            auto event = peer_.receive(std::chrono::milliseconds(50));
            if (!event || event->kind == Incoming::Kind::Open) continue;
            const std::uint8_t kind = event->kind == Incoming::Kind::Message ? kMessage
                                      : event->kind == Incoming::Kind::Closed ? kClosed
                                                                               : kFailed;
            const auto& body = event->kind == Incoming::Kind::Failed
                                   ? std::vector<std::uint8_t>(event->reason.begin(), event->reason.end())
                                   : event->bytes;
            const auto n = static_cast<std::uint32_t>(body.size());
            const std::uint8_t head[5] = {kind, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
            std::lock_guard lock(mutex_);
            if (error_) continue;
            if (!write_all(fd_, head, sizeof head, static_cast<off_t>(write_)) ||
                !write_all(fd_, body.data(), body.size(), static_cast<off_t>(write_ + 5))) {
                error_ = last_error();
            } else {
                write_ += 5 + body.size();
            }
            ready_.notify_all();
        }
    }

    int fd_;
    std::filesystem::path path_;
    PeerConnection& peer_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::uint64_t read_ = 0;
    std::uint64_t write_ = 0;
    std::optional<IoError> error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

InternetDriver::InternetDriver() = default;
InternetDriver::~InternetDriver() { stop_spool(); }

void InternetDriver::stop_spool() { spool_.reset(); }

std::expected<void, IoError> InternetDriver::spool_into(const std::filesystem::path& folder) {
    if (!peer_) return std::unexpected(IoError::other("no peer connection"));
    auto spool = Spool::create(folder, *peer_);
    if (!spool) return std::unexpected(spool.error());
    spool_ = std::move(*spool);
    return {};
}

std::uint64_t InternetDriver::spooled_bytes() const { return spool_ ? spool_->pending() : 0; }

std::expected<SealedChunk, DriverError> InternetDriver::receive(std::chrono::milliseconds timeout) {
    if (auto open = check_open(); !open) return std::unexpected(open.error());
    for (;;) {
        std::expected<Incoming, DriverError> event =
            spool_ ? spool_->take(timeout) : [&]() -> std::expected<Incoming, DriverError> {
                auto e = peer_->receive(timeout);
                if (!e) return std::unexpected(DriverError::of(e.error()));
                return std::move(*e);
            }();
        if (!event) return std::unexpected(event.error());
        switch (event->kind) {
            case Incoming::Kind::Open: continue;  // and wait a full timeout again
            case Incoming::Kind::Closed:
                return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::ChannelClosed)));
            case Incoming::Kind::Failed: return std::unexpected(DriverError::of(transport::webrtc_error(event->reason)));
            case Incoming::Kind::Message: break;
        }
        const auto& bytes = event->bytes;
        if (bytes.size() < 9 || bytes.size() > driver::MAX_FRAME_BYTES)
            return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::MalformedFrame)));
        SealedChunk frame;
        for (int i = 0; i < 8; ++i) frame.counter = (frame.counter << 8) | bytes[i];
        frame.sealed.assign(bytes.begin() + 8, bytes.end());
        return frame;
    }
}

}  // namespace kavelon_delivery
