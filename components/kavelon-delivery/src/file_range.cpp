/*
 * Streams the bytes of a file from start up to but not including end. A consumer either pulls
 * blocks read into memory with next, or takes descriptions of file regions with next_piece and
 * moves the bytes itself. Both advance the same position, so no byte is handed out twice.
 */
#include "kavelon_delivery/file_range.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace kavelon_delivery {
namespace {

// Large enough that a gigabyte costs a few thousand reads, small enough to
// keep a slow client's buffers short.
constexpr std::size_t kBlock = 256 * 1024;

class FileRange final : public ByteStream {
public:
    // An end before the start becomes an empty range, which keeps the subtraction end_ - at_ from
    // wrapping.
    FileRange(int fd, std::uint64_t start, std::uint64_t end) : fd_(fd), at_(start), end_(std::max(start, end)) {}
    ~FileRange() override { ::close(fd_); }
    // The object owns the descriptor; a copy would close it a second time.
    FileRange(const FileRange&) = delete;
    FileRange& operator=(const FileRange&) = delete;

    std::optional<ByteItem> next() override {
        if (at_ >= end_) return std::nullopt;
        // A range of 600000 bytes is asked for as 262144, 262144 and 75712.
        ByteBlock block(static_cast<std::size_t>(std::min<std::uint64_t>(end_ - at_, kBlock)));
        for (;;) {
            const ssize_t n = ::pread(fd_, block.data(), block.size(), static_cast<off_t>(at_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(IoError::from_errno(errno));
            // The file is shorter than the range: the stream ends early and reports no error.
            if (n == 0) return finish();
            block.resize(static_cast<std::size_t>(n));
            at_ += static_cast<std::uint64_t>(n);
            return ByteItem(std::move(block));
        }
    }

    [[nodiscard]] bool gives_file_pieces() const override { return true; }
    // The socket finds a file that ended early itself: it sends nothing.
    std::optional<PieceItem> next_piece(std::size_t max) override {
        if (at_ >= end_) return std::nullopt;
        // The piece borrows the descriptor, so this stream must live until the piece has been
        // sent.
        const FilePiece piece{fd_, at_, static_cast<std::size_t>(std::min<std::uint64_t>(end_ - at_, max))};
        at_ += piece.size;
        return PieceItem(piece);
    }

private:
    std::optional<ByteItem> fail(IoError error) {
        // Ends the stream, so the error is handed out once and the next call returns nothing.
        at_ = end_;
        return ByteItem(std::unexpected(std::move(error)));
    }
    std::optional<ByteItem> finish() {
        at_ = end_;
        return std::nullopt;
    }

    int fd_;
    std::uint64_t at_;
    std::uint64_t end_;
};

}  // namespace

std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_file_range(const std::filesystem::path& path,
                                                                          std::uint64_t start, std::uint64_t end) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(DeliveryError::io(IoError::from_errno(errno)));
    return std::make_unique<FileRange>(fd, start, end);
}

}  // namespace kavelon_delivery
