/*
 * Picks a media type from a file name and opens registered files for reading by delivery id.
 * LocalFileReader maps an id to a path, then hands back either a byte range or a blocking source
 * that owns its descriptor. An id that was not inserted is an unknown-object error, while a
 * failing system call is passed on as an I/O error built from errno. Files are opened on request,
 * so a registered path must still exist at that moment.
 */
#include "archive/archive_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_delivery/file_range.hpp"

namespace kavelon_desktop::archive {

namespace {

using kavelon_delivery::BlockingSource;
using kavelon_delivery::ByteStream;
using kavelon_delivery::DeliveryError;
using kavelon_delivery::IoError;

// Sole owner of a descriptor: a move leaves -1 behind, so the destructor closes each descriptor
// once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::expected<Fd, DeliveryError> open_read(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(DeliveryError::io(IoError::from_errno(errno)));
    return Fd(fd);
}

// One successful read, repeated only when a signal interrupts it. The count may be smaller than
// the buffer, and 0 for a non-empty buffer means end of file.
std::expected<std::size_t, IoError> read_some(int fd, std::span<std::uint8_t> out) {
    for (;;) {
        const ssize_t n = ::read(fd, out.data(), out.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
}

class FileSource final : public BlockingSource {
public:
    explicit FileSource(Fd fd) : fd_(std::move(fd)) {}
    std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) override { return read_some(fd_.get(), out); }
    // The descriptor is lent, not given away: it stays open only as long as this source lives.
    [[nodiscard]] int descriptor() const override { return fd_.get(); }

private:
    Fd fd_;
};

}  // namespace

std::string_view mime_for(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, so ".png" has no extension. The name ".." needs its own
    // test because its last dot is at position 1. For "a.b.JPG" the extension is "JPG", which
    // matches "jpg" below.
    if (dot == std::string::npos || dot == 0 || name == "..") return "application/octet-stream";
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (!kavelon_base::is_valid_utf8(ext)) return "application/octet-stream";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> TYPES = {{
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"},
        {"gif", "image/gif"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
        {"bmp", "image/bmp"}, {"webp", "image/webp"},
    }};
    for (const auto& [e, type] : TYPES) {
        if (kavelon_base::ascii_iequals(ext, e)) return type;
    }
    return "application/octet-stream";
}

std::expected<std::unique_ptr<ByteStream>, DeliveryError> LocalFileReader::open_range(
    const kavelon_delivery::DeliveryId& id, std::uint64_t start, std::uint64_t end) {
    const auto it = paths_.find(id);
    if (it == paths_.end()) return std::unexpected(DeliveryError::unknown_object());
    return kavelon_delivery::open_file_range(it->second, start, end);
}

std::expected<std::unique_ptr<BlockingSource>, DeliveryError> LocalFileReader::open_blocking(
    const kavelon_delivery::DeliveryId& id) {
    const auto it = paths_.find(id);
    if (it == paths_.end()) return std::unexpected(DeliveryError::unknown_object());
    // Opened here rather than at the first read, so a missing or unreadable file fails before the
    // caller gets a source.
    auto fd = open_read(it->second);
    if (!fd) return std::unexpected(fd.error());
    return std::make_unique<FileSource>(std::move(*fd));
}

std::optional<std::int64_t> LocalFileReader::modified_time(const kavelon_delivery::DeliveryId& id) const {
    const auto it = paths_.find(id);
    struct stat st {};
    // The id is tested first, so the end iterator is never dereferenced. An unknown id and a
    // failed stat both give no time; fractions of a second are dropped.
    if (it == paths_.end() || ::stat(it->second.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

}  // namespace kavelon_desktop::archive
