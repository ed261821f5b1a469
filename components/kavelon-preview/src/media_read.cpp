#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

#include "kavelon_image/orientation.hpp"
#include "registry.hpp"

namespace kavelon_preview::media_source {

namespace {

using kavelon_image::DecodedFrame;
using kavelon_image::orientation::MinimumSize;
using kavelon_image::orientation::ReducedFrame;

MediaError last_error() { return MediaError::io({errno, std::generic_category()}); }

std::expected<SharedBytes, MediaError> read_local(const Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(MediaError::io(std::make_error_code(std::errc::invalid_argument)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size()) bytes.resize(bytes.size() + 65536);
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return share_bytes(std::move(bytes));
}

// Held bytes, else the remote original, else the local file.
std::expected<SharedBytes, MediaError> bytes_of(const Path& path) {
    if (auto held = lookup(path)) return *held;
    if (is_remote(path)) return detail::remote_bytes(path.native());
    return read_local(path);
}

std::expected<DecodedFrame, MediaError> decode(const SharedBytes& bytes) {
    auto frame = kavelon_image::orientation::decode_oriented(*bytes);
    if (!frame) return std::unexpected(MediaError::decode(frame.error()));
    return std::move(*frame);
}

std::expected<ReducedFrame, MediaError> decode_reduced(const SharedBytes& bytes, const MinimumSize& minimum) {
    auto frame = kavelon_image::orientation::decode_oriented_reduced(*bytes, minimum);
    if (!frame) return std::unexpected(MediaError::decode(frame.error()));
    return std::move(*frame);
}

// The server preview's bytes when the source has one, else none.
std::optional<SharedBytes> server_preview(const Path& path) {
    if (!is_remote(path)) return std::nullopt;
    auto preview = detail::remote_preview(path.native());
    if (!preview || !*preview) return std::nullopt;
    return **preview;
}

}  // namespace

std::expected<SharedBytes, MediaError> read(const Path& path) { return bytes_of(path); }

std::optional<std::uint64_t> file_len(const Path& path) {
    if (auto held = lookup(path)) return (*held)->size();
    if (is_remote(path)) {
        auto bytes = detail::remote_bytes(path.native());
        if (!bytes) return std::nullopt;
        return (*bytes)->size();
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

std::expected<DecodedFrame, MediaError> open_image(const Path& path) {
    auto bytes = bytes_of(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode(*bytes);
}

std::expected<DecodedFrame, MediaError> open_image_preview(const Path& path) {
    if (auto preview = server_preview(path)) {
        if (auto frame = decode(*preview)) return frame;
    }
    return open_image(path);
}

std::expected<ReducedFrame, MediaError> open_image_reduced(const Path& path, const MinimumSize& minimum) {
    auto bytes = bytes_of(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return decode_reduced(*bytes, minimum);
}

std::expected<ReducedFrame, MediaError> open_image_preview_reduced(const Path& path, const MinimumSize& minimum) {
    if (auto preview = server_preview(path)) {
        if (auto frame = decode_reduced(*preview, minimum)) return frame;
    }
    return open_image_reduced(path, minimum);
}

std::optional<kavelon_image::Dimensions> image_dimensions(const Path& path) {
    if (auto held = lookup(path)) return kavelon_image::exif::dimensions(**held);
    if (is_remote(path)) {
        auto bytes = detail::remote_bytes(path.native());
        if (!bytes) return std::nullopt;
        return kavelon_image::exif::dimensions(**bytes);
    }
    return kavelon_image::exif::dimensions_from_path(path);
}

std::expected<kavelon_image::ExifSummary, MediaError> try_exif_summary(const Path& path) {
    std::optional<SharedBytes> bytes = lookup(path);
    if (!bytes && is_remote(path)) {
        auto fetched = detail::remote_bytes(path.native());
        if (!fetched) return std::unexpected(std::move(fetched.error()));
        bytes = std::move(*fetched);
    }
    if (bytes) {
        kavelon_image::ExifSummary summary = kavelon_image::exif::summary(**bytes);
        summary.file_size = (*bytes)->size();
        return summary;
    }
    auto summary = kavelon_image::exif::summary_from_path(path);
    if (!summary) return std::unexpected(MediaError::io(summary.error()));
    return std::move(*summary);
}

kavelon_image::ExifSummary exif_summary(const Path& path) { return try_exif_summary(path).value_or(kavelon_image::ExifSummary{}); }

}  // namespace kavelon_preview::media_source
