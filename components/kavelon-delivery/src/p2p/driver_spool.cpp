/*
 * Stores incoming channel events in a file and rebuilds sealed chunks from them. A record is a
 * five-byte head, holding the kind and the body length with the highest byte first, and then the
 * body. The pump thread appends at write_ and one reader takes from read_; both offsets are
 * guarded by the mutex while the file access itself runs outside it. receive() reads from the
 * spool if there is one and from the peer otherwise. A spool refers to its peer, so it has to be
 * stopped before that peer goes away.
 */
#include "p2p/driver_spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kavelon_base/temp_file.hpp"

namespace kavelon_delivery {

using transport::TransportError;

namespace {

// The first byte of a record. Open has no value, because the pump does not store it.
enum Record : std::uint8_t { kMessage = 0, kClosed = 1, kFailed = 2 };

IoError last_error() { return IoError::from_errno(errno); }

// Goes on after a short write: if 4 of 10 bytes at offset 100 are taken, the next call writes 6 at
// 104. pwrite() does not move the file offset, so the reader can use the same descriptor
// meanwhile.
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

// The counterpart of write_all(); a file that ends before n bytes counts as a failure.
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

std::expected<std::unique_ptr<InternetDriver::Spool>, IoError> InternetDriver::Spool::create(
    const std::filesystem::path& folder, PeerConnection& peer, ReadAt read_at) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(IoError::from(ec));
    auto temp = kavelon_base::open_temp_in(folder);
    if (!temp) return std::unexpected(IoError::from(temp.error()));
    if (!read_at) read_at = read_all;
    return std::unique_ptr<Spool>(new Spool(temp->fd, std::move(temp->path), peer, std::move(read_at)));
}

// The thread starts inside the initializer list and uses the other members at once, so thread_
// must stay the last member declared.
InternetDriver::Spool::Spool(int fd, std::filesystem::path path, PeerConnection& peer, ReadAt read_at)
    : fd_(fd), path_(std::move(path)), peer_(peer), read_at_(std::move(read_at)), thread_([this] { pump(); }) {}

InternetDriver::Spool::~Spool() {
    // The pump has to be joined before the descriptor is closed, or it could write to a closed
    // one. It sees the flag after its current receive, which is asked to wait at most 50 ms.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
}

std::expected<Incoming, DriverError> InternetDriver::Spool::take(std::chrono::milliseconds wait) {
    std::uint64_t at = 0;
    {
        std::unique_lock lock(mutex_);
        // Wakes for a record or for a stored error; if neither comes within the wait, the result
        // is OpenTimeout.
        if (!ready_.wait_for(lock, wait, [&] { return read_ < write_ || error_; }))
            return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::OpenTimeout)));
        // A write error is reported only when no records are left, so what was stored before it is
        // still delivered.
        if (read_ == write_) return std::unexpected(DriverError::of(DeliveryError::io(*error_)));
        at = read_;
    }
    // Read outside the lock, so the pump never waits for this disk: it
    // writes only past write_, and goes back to the front only once all
    // is read.
    std::uint8_t head[5];
    if (!read_at_(fd_, head, sizeof head, static_cast<off_t>(at)))
        return std::unexpected(DriverError::of(DeliveryError::io(last_error())));
    // With length bytes 0 0 1 4 the body is 260 bytes, and the record takes 265 in the file. The
    // cast comes before the shift so that a high top byte does not overflow a signed int.
    const std::uint32_t n = (std::uint32_t{head[1]} << 24) | (std::uint32_t{head[2]} << 16) |
                            (std::uint32_t{head[3]} << 8) | head[4];
    std::vector<std::uint8_t> bytes(n);
    if (!read_at_(fd_, bytes.data(), n, static_cast<off_t>(at + 5)))
        return std::unexpected(DriverError::of(DeliveryError::io(last_error())));
    {
        std::lock_guard lock(mutex_);
        // Moved only after the body is read. Until then the offsets differ, which keeps the pump
        // from going back to the front and overwriting this record; a failed read leaves the
        // record in place for the next call.
        read_ = at + 5 + n;
    }
    if (head[0] == kClosed) return Incoming{Incoming::Kind::Closed, {}, {}};
    if (head[0] == kFailed) return Incoming{Incoming::Kind::Failed, {}, std::string(bytes.begin(), bytes.end())};
    return Incoming{Incoming::Kind::Message, std::move(bytes), {}};
}

// Heads are counted too: one waiting message of 100 bytes gives 105. A record still being written
// is not included.
std::uint64_t InternetDriver::Spool::pending() const {
    std::lock_guard lock(mutex_);
    return write_ - read_;
}

void InternetDriver::Spool::pump() {
    while (!stop_) {
        // The short wait lets the loop look at stop_ again even when the channel is silent.
        auto event = peer_.receive(std::chrono::milliseconds(50));
        if (!event || event->kind == Incoming::Kind::Open) continue;
        const std::uint8_t kind = event->kind == Incoming::Kind::Message ? kMessage
                                  : event->kind == Incoming::Kind::Closed ? kClosed
                                                                           : kFailed;
        // A failure carries text instead of bytes, so its reason becomes the body. The const
        // reference keeps the temporary vector alive to the end of the round.
        const auto& body = event->kind == Incoming::Kind::Failed
                               ? std::vector<std::uint8_t>(event->reason.begin(), event->reason.end())
                               : event->bytes;
        const auto n = static_cast<std::uint32_t>(body.size());
        const std::uint8_t head[5] = {kind, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                      static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        std::uint64_t at = 0;
        {
            std::lock_guard lock(mutex_);
            // error_ stays set once a write has failed. Later events are still taken off the
            // channel but not stored, so the reader is not given records from after a gap.
            if (error_) continue;
            // All read: start over at the front and reuse the file's blocks.
            // Truncating instead can wait for the kernel's writeback of them.
            if (read_ == write_) read_ = write_ = 0;
            at = write_;
        }
        const bool written = write_all(fd_, head, sizeof head, static_cast<off_t>(at)) &&
                             write_all(fd_, body.data(), body.size(), static_cast<off_t>(at + 5));
        std::optional<IoError> failure;
        // errno is saved right after the failed write, before locking or another call can change
        // it.
        if (!written) failure = last_error();
        {
            std::lock_guard lock(mutex_);
            // write_ moves only past a complete record, so the reader cannot see a half-written
            // one.
            if (failure) error_ = failure;
            else write_ = at + 5 + body.size();
        }
        ready_.notify_all();
    }
}

InternetDriver::InternetDriver() = default;
// The body runs before the members are destroyed, so the pump is joined while the peer still
// exists.
InternetDriver::~InternetDriver() { stop_spool(); }

void InternetDriver::stop_spool() { spool_.reset(); }

// Needs a peer, so a joiner can call it only after the offer was answered. If the spool cannot be
// created, spool_ keeps its earlier value.
std::expected<void, IoError> InternetDriver::spool_into(const std::filesystem::path& folder) {
    if (!peer_) return std::unexpected(IoError::other("no peer connection"));
    auto spool = Spool::create(folder, *peer_);
    if (!spool) return std::unexpected(spool.error());
    spool_ = std::move(*spool);
    return {};
}

std::uint64_t InternetDriver::spooled_bytes() const { return spool_ ? spool_->pending() : 0; }

// Returns the next sealed frame. The timeout applies to each wait, not to the whole call.
std::expected<SealedChunk, DriverError> InternetDriver::receive(std::chrono::milliseconds timeout) {
    if (auto open = check_open(); !open) return std::unexpected(open.error());
    for (;;) {
        // With a spool the peer is not read here, since the pump is already taking its events and
        // two readers would split them.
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
        // Nine is the smallest frame: eight bytes of counter and at least one sealed byte.
        if (bytes.size() < 9 || bytes.size() > driver::MAX_FRAME_BYTES)
            return std::unexpected(DriverError::of(TransportError::of(TransportError::Kind::MalformedFrame)));
        SealedChunk frame;
        // Undoes the layout made by send(): the bytes 0 0 0 0 0 0 1 2 give 1 * 256 + 2 = 258.
        for (int i = 0; i < 8; ++i) frame.counter = (frame.counter << 8) | bytes[i];
        frame.sealed.assign(bytes.begin() + 8, bytes.end());
        return frame;
    }
}

}  // namespace kavelon_delivery
