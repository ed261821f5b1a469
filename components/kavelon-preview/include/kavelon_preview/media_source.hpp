#pragma once
// The one place through which every component reads, decodes, measures or
// hashes a frame's bytes, local or remote. A remote frame is named by a
// remote path ("yadisk://" and its path inside the source); its bytes come
// from the active source's resolver and are held in memory within fixed
// byte budgets. One process-wide registry; every function is callable from
// any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_image/reduced_decode.hpp"

namespace kavelon_preview {

inline constexpr std::string_view REMOTE_URI_PREFIX = "yadisk://";
inline constexpr std::uint64_t REMOTE_ORIGINAL_BUDGET = 268'435'456;  // 256 MiB
inline constexpr std::uint64_t REMOTE_PREVIEW_BUDGET = 67'108'864;    // 64 MiB

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline SharedBytes share_bytes(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Why a frame could not be read or decoded; `text` is shown to the user.
struct MediaError {
    enum class Kind : std::uint8_t { Io, Decode };
    Kind kind = Kind::Io;
    std::error_code code;  // the system's code of a local read, else empty
    std::string text;

    static MediaError io(std::error_code code);
    static MediaError io_text(std::string text) { return {Kind::Io, {}, std::move(text)}; }
    static MediaError decode(const kavelon_image::DecodeError& error) { return {Kind::Decode, {}, error.message()}; }
    const std::string& message() const { return text; }
    friend bool operator==(const MediaError&, const MediaError&) = default;
};

// Supplies a remote frame's bytes on demand, for the active source.
class RemoteResolver {
public:
    virtual ~RemoteResolver() = default;
    // The whole original.
    virtual std::expected<SharedBytes, MediaError> resolve(std::string_view remote_path) = 0;
    // The source's reduced preview; none when it has none for the path.
    virtual std::expected<std::optional<SharedBytes>, MediaError> resolve_preview(std::string_view remote_path) = 0;
};

namespace media_source {

using Path = std::filesystem::path;

// Valid UTF-8 that begins with the prefix.
[[nodiscard]] bool is_remote(const Path& path);

// Held bytes; a hit marks them as just used.
[[nodiscard]] std::optional<SharedBytes> lookup(const Path& path);
[[nodiscard]] std::optional<SharedBytes> lookup_preview(const Path& path);
[[nodiscard]] bool is_registered(const Path& path);

// A remote path is only ever served by the resolver: without one it is not
// found, never read as a local file.
std::expected<SharedBytes, MediaError> read(const Path& path);
// The source's reduced preview when it has one, else read(); `is_preview`
// tells which it was.
std::expected<SharedBytes, MediaError> read_preview(const Path& path, bool& is_preview);

// The frame's bytes for one use by the caller: held or fetched bytes as they
// are, a local file read into `buffer`, which grows but never shrinks, so a
// buffer kept by a thread costs no fresh memory from one file to the next.
struct BorrowedBytes {
    SharedBytes shared;                  // keeps held or fetched bytes alive
    std::span<const std::uint8_t> bytes;  // valid while `shared` and `buffer` are
};
std::expected<BorrowedBytes, MediaError> read_borrowed(const Path& path, std::vector<std::uint8_t>& buffer);
std::optional<std::uint64_t> file_len(const Path& path);
std::expected<kavelon_image::DecodedFrame, MediaError> open_image(const Path& path);
// The remote preview when the source has one that decodes, else open_image.
std::expected<kavelon_image::DecodedFrame, MediaError> open_image_preview(const Path& path);
// As open_image_preview, decoded no larger than `minimum` needs.
std::expected<kavelon_image::orientation::ReducedFrame, MediaError> open_image_preview_reduced(
    const Path& path, const kavelon_image::orientation::MinimumSize& minimum);
// As open_image, decoded no larger than `minimum` needs.
std::expected<kavelon_image::orientation::ReducedFrame, MediaError> open_image_reduced(
    const Path& path, const kavelon_image::orientation::MinimumSize& minimum);

// XXH3-64 of the whole content; local files stream in 8 KiB blocks.
std::expected<std::uint64_t, MediaError> content_hash(const Path& path);
// With a server preview: its hash XOR the hash of the path's text; else
// content_hash.
std::expected<std::uint64_t, MediaError> preview_content_hash(const Path& path);

std::optional<kavelon_image::Dimensions> image_dimensions(const Path& path);
std::expected<kavelon_image::ExifSummary, MediaError> try_exif_summary(const Path& path);
kavelon_image::ExifSummary exif_summary(const Path& path);

// Installs the resolver (or none), forgetting every held byte; a fetch
// still running keeps its bytes to itself.
void switch_remote_source(std::shared_ptr<RemoteResolver> resolver);
[[nodiscard]] bool remote_source_active();

}  // namespace media_source

}  // namespace kavelon_preview
