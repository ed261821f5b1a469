#pragma once
// One level of a local folder turned into photo records, and the child
// folders the directory tree shows. Symbolic links inside a folder are never
// followed; names become text by lossy UTF-8 conversion.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/photo_source.hpp"
#include "kavelon_domain/taken_at.hpp"
#include "kavelon_local/error.hpp"

namespace kavelon_local {

struct ScanOptions {
    // Without the dot, compared ignoring ASCII case.
    std::vector<std::string> extensions{"jpg", "jpeg", "png", "webp"};
    bool include_hidden = false;  // names beginning with "."

    static ScanOptions defaults() { return {}; }
    // An empty list accepts nothing.
    bool accepts_extension(const std::filesystem::path& path) const;
};

struct LocalPhoto {
    std::filesystem::path path;        // canonical; the file's identity on disk
    std::string name;                  // lossy UTF-8 file name
    kavelon_domain::TakenAt taken_at;  // file time; replaced by EXIF later
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds; 0 when unreadable or before 1970
    // Nanoseconds since 1970, as the scan read them; none when unreadable,
    // before 1970 or past what 64 bits hold.
    std::optional<std::int64_t> modified_nanos;

    friend bool operator==(const LocalPhoto&, const LocalPhoto&) = default;
};

struct LocalDirectory {
    std::filesystem::path path;  // canonical
    std::string name;
    std::uint64_t image_count = 0;  // supported photos directly inside
    bool has_children = false;      // at least one real sub-folder

    friend bool operator==(const LocalDirectory&, const LocalDirectory&) = default;
};

namespace scan {

using StopRequested = std::function<bool()>;
using Progress = std::function<void(std::size_t accepted)>;

// Regular files with an accepted extension directly inside `root`, sorted by
// file time then name bytes. Entries with problems are dropped silently; the
// only error is a folder that cannot be listed.
std::expected<std::vector<LocalPhoto>, LocalSourceError> scan_directory(const std::filesystem::path& root,
                                                                        const ScanOptions& options);

// The same, asking `stop` before every entry (nothing is returned once it
// says yes: no list at all, unlike an empty one) and reporting every
// accepted photo to `progress`.
std::expected<std::optional<std::vector<LocalPhoto>>, LocalSourceError> scan_directory_progress(
    const std::filesystem::path& root, const ScanOptions& options, const StopRequested& stop,
    const Progress& progress);

// The source of a local root: its canonical path as text.
std::expected<kavelon_domain::PhotoSource, LocalSourceError> source_for_root(
    const std::filesystem::path& root);

// Birth time when the file system reports one, else the modification time.
kavelon_domain::TakenAt local_taken_at(const struct statx& metadata);
std::int64_t modified_stamp(const struct statx& metadata);
std::optional<std::int64_t> modified_nanos(const struct statx& metadata);

// Child folders of `folder` (the root or below it) that resolve inside the
// root, with their photo counts, sorted by ASCII-case-folded name.
std::expected<std::vector<LocalDirectory>, LocalSourceError> list_child_directories(
    const std::filesystem::path& root, const std::filesystem::path& folder);

// (has_children, image_count) from one listing; (false, 0) when unreadable.
std::pair<bool, std::uint64_t> summarise_directory(const std::filesystem::path& folder);

// Supported photos directly inside, counted up to `limit`.
std::uint64_t count_supported_images(const std::filesystem::path& folder, std::uint64_t limit);

}  // namespace scan

}  // namespace kavelon_local
