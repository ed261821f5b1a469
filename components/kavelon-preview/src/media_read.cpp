/*
 * Turns a path into bytes, decoded frames, dimensions or EXIF data, wherever the picture lives.
 * Sources are tried in one order: bytes held in the registry, then the resolver for a remote path,
 * then the local file. The preview variants ask for the server's preview first and fall back to
 * that order. Failures come back as MediaError values, split into read and decode errors, or as an
 * empty optional.
 */
#include <algorithm>

#include "kavelon_base/file_reader.hpp"
#include "kavelon_image/orientation.hpp"
#include "registry.hpp"

namespace kavelon_preview::media_source {

namespace {

using kavelon_image::DecodedFrame;
using kavelon_image::orientation::MinimumSize;
using kavelon_image::orientation::ReducedFrame;

// Grown in steps of a quarter, its old bytes not kept: a thread reading
// files of ever so slightly larger sizes would otherwise fault in and
// clear fresh megabytes for each.
void grow(std::vector<std::uint8_t>& buffer, std::size_t wanted) {
    buffer.clear();
    // The max matters where the division rounds the quarter away: 7 gives 7 / 4 * 5 = 5, so 7 is
    // used, while 1000001 gives 1250000.
    buffer.resize(std::max(wanted, wanted / 4 * 5));
}

// The whole file into `buffer` from its start; the number of bytes read. The
// buffer's size is only ever raised.
std::expected<std::size_t, MediaError> read_local_into(const Path& path, std::vector<std::uint8_t>& buffer) {
    auto file = kavelon_base::ReadFile::open(path);
    if (!file) return std::unexpected(MediaError::io(file.error()));
    const auto size = file->regular_size();
    if (!size) return std::unexpected(MediaError::io(size.error()));
    // One byte more than the size, so a file that grew is read to its end.
    const auto wanted = static_cast<std::size_t>(*size) + 1;
    // A buffer that is already large enough keeps its size and its stale bytes; only the returned
    // count tells where this file ends.
    if (buffer.size() < wanted) grow(buffer, wanted);
    std::size_t done = 0;
    while (true) {
        auto got = file->read_up_to(buffer.data() + done, buffer.size() - done);
        if (!got) return std::unexpected(MediaError::io(got.error()));
        done += *got;
        // Room left after a read is taken as the end of the file. A 100-byte file with an empty
        // buffer asks for 101 bytes, gets a buffer of 125 and returns 100 on the first pass.
        if (done < buffer.size()) return done;
        // The buffer is full, so the file may have grown since it was measured. This resize keeps
        // the bytes read so far, which grow would throw away.
        buffer.resize(buffer.size() + 65536);
    }
}

std::expected<SharedBytes, MediaError> read_local(const Path& path) {
    std::vector<std::uint8_t> bytes;
    auto length = read_local_into(path, bytes);
    if (!length) return std::unexpected(std::move(length.error()));
    // read_local_into leaves the vector longer than the file, so the surplus is cut before the
    // bytes are shared.
    bytes.resize(*length);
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
    // A failed fetch and a source without a preview end the same way: the error is dropped and the
    // callers turn to the original.
    if (!preview || !*preview) return std::nullopt;
    return **preview;
}

}  // namespace

std::expected<SharedBytes, MediaError> read(const Path& path) { return bytes_of(path); }

std::expected<SharedBytes, MediaError> read_preview(const Path& path, bool& is_preview) {
    auto preview = server_preview(path);
    // Set before the original is tried, so it is false both for the original's bytes and for an
    // error.
    is_preview = preview.has_value();
    if (preview) return std::move(*preview);
    return bytes_of(path);
}

// A local file is read into the caller's buffer, which can be reused from file to file. The span
// then has no owner and is valid only until that buffer is resized, refilled or destroyed. Held
// and remote bytes leave the buffer alone and carry their owner with them.
std::expected<BorrowedBytes, MediaError> read_borrowed(const Path& path, std::vector<std::uint8_t>& buffer) {
    if (lookup(path) || is_remote(path)) {
        auto shared = bytes_of(path);
        if (!shared) return std::unexpected(std::move(shared.error()));
        return BorrowedBytes{*shared, std::span<const std::uint8_t>(**shared)};
    }
    auto length = read_local_into(path, buffer);
    if (!length) return std::unexpected(std::move(length.error()));
    // The span stops at the bytes just read, as the buffer's tail may still hold an earlier,
    // longer file.
    return BorrowedBytes{nullptr, std::span<const std::uint8_t>(buffer.data(), *length)};
}

std::optional<std::uint64_t> file_len(const Path& path) {
    if (auto held = lookup(path)) return (*held)->size();
    if (is_remote(path)) {
        // The length of a remote original that is not held is learned by fetching all of it, so
        // this call can take as long as the resolver does.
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
        // A preview that fails to decode is not reported. Control falls through to the original,
        // and its error is the one the caller sees.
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
    // The fallback decodes the original under the same minimum.
    return open_image_reduced(path, minimum);
}

std::optional<kavelon_image::Dimensions> image_dimensions(const Path& path) {
    if (auto held = lookup(path)) return kavelon_image::exif::dimensions(**held);
    if (is_remote(path)) {
        auto bytes = detail::remote_bytes(path.native());
        if (!bytes) return std::nullopt;
        return kavelon_image::exif::dimensions(**bytes);
    }
    // A local file is passed on by its path, so its bytes are not loaded here first.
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
        // The summary is made from bytes in memory, so the file size is filled in from their
        // length.
        summary.file_size = (*bytes)->size();
        return summary;
    }
    auto summary = kavelon_image::exif::summary_from_path(path);
    if (!summary) return std::unexpected(MediaError::io(summary.error()));
    return std::move(*summary);
}

// Drops the error and gives a default summary instead; a caller that must tell a failed read from
// missing data needs try_exif_summary.
kavelon_image::ExifSummary exif_summary(const Path& path) { return try_exif_summary(path).value_or(kavelon_image::ExifSummary{}); }

}  // namespace kavelon_preview::media_source
