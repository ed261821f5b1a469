#pragma once
// Fetching a signed media link: redirects are followed by hand, over https
// only, at most three times, with nothing of an earlier hop carried over
// (no header, no credential), and the body is read under a cap.

#include <kavelon_http/transport.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavelon_http {

// The cap of one downloaded original; equals the media cache's budget.
inline constexpr std::uint64_t MAX_MEDIA_BYTES = 256ULL * 1024 * 1024;

struct MediaDownload {
    StreamingResponse response;  // the final answer, whatever its status; body unread
    unsigned redirects = 0;      // 0 to 3, for the caller's log line

    // The first Content-Length, trimmed, as an unsigned decimal with an
    // optional "+"; anything else (a sign alone, "-", inner characters, an
    // overflow) gives nothing.
    [[nodiscard]] std::optional<std::uint64_t> content_length() const;
    // The whole body, refused before the first byte when the declared length
    // passes `max` and while reading when the bytes do. Blocking.
    std::expected<Bytes, TransportError> read_capped(std::uint64_t max) &&;
};

// An address taken apart by plain text rules; all parts are slices of it.
struct BaseUrl {
    std::string_view scheme;
    std::string_view authority;
    std::string_view path;
    std::optional<std::string_view> query;

    // scheme://authority + path, then "?" and the query when there is one.
    [[nodiscard]] std::string join(std::string_view new_path, std::optional<std::string_view> new_query) const;
    // Up to and including the last "/"; "/" when there is none.
    [[nodiscard]] static std::string_view directory(std::string_view path);
};

namespace media {

// True when the text starts with "https://" in any ASCII case.
[[nodiscard]] bool is_https(std::string_view text);

// Blocking: sends the GETs through `transport`. The final status is not
// checked here; a non-success status is the caller's error.
std::expected<MediaDownload, TransportError> send_media_get(const HttpTransport& transport, std::string_view link);

// The absolute address a Location leads to from `base`, or nothing.
[[nodiscard]] std::optional<std::string> resolve_location(std::string_view base, std::string_view location);

// The text before the first "?" and the text after it.
[[nodiscard]] std::pair<std::string_view, std::optional<std::string_view>> split_reference(std::string_view reference);

// Dot segments removed; empty segments kept (a signed link names exactly
// one of "/a//b" and "/a/b"); ".." never climbs above the root.
[[nodiscard]] std::string remove_dot_segments(std::string_view path);

}  // namespace media
}  // namespace kavelon_http
