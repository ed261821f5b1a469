#pragma once
// The process-wide state behind media_source: held originals and server
// previews, the active resolver and the count of source switches, under one
// reader-writer lock.

#include <memory>
#include <shared_mutex>
#include <string>

#include "kavelon_preview/byte_cache.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_preview::media_source::detail {

// Outcome of a remote fetch: bytes, an error, or (previews only) nothing.
template <class T>
using Fetched = std::expected<T, MediaError>;

// The original of a remote path; the path must be remote.
Fetched<SharedBytes> remote_bytes(const std::string& path);
// The server preview of a remote path, none when there is no resolver or
// the source has no preview.
Fetched<std::optional<SharedBytes>> remote_preview(const std::string& path);

}  // namespace kavelon_preview::media_source::detail
