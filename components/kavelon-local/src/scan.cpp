/*
 * Scans one folder for photos and holds the name and path rules shared with the folder tree.
 * scan_directory_progress lists the entries, filters them by type and name, reads their metadata
 * with statx and sorts the result; scan_directory is the same scan without stopping or progress.
 * The timestamp helpers trust a statx field only when its mask bit is set and its nanoseconds are
 * in range. source_for_root turns a folder into a source named by its resolved path.
 */
#include "kavelon_local/scan.hpp"

#include <algorithm>
#include <climits>
#include <limits>

#include "dir_listing.hpp"
#include "kavelon_base/ascii.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_local/format.hpp"

namespace kavelon_local {

namespace detail {

bool is_hidden_name(std::string_view name) {
    // A dotted name that is not valid UTF-8 is not hidden here, unlike in the browse listing,
    // which looks only at the first character.
    return !name.empty() && name.front() == '.' && kavelon_base::is_valid_utf8(name);
}

bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        // A trailing separator shows up as an empty last element.
        if (o->empty() && std::next(o) == outer.end()) return true;
        // Whole components are compared, so "/a/bc" is not within "/a/b", as a plain prefix test
        // would have it. Nothing is resolved here; callers pass canonical paths.
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace detail

bool ScanOptions::accepts_extension(const std::filesystem::path& path) const {
    const auto extension = path_extension(path);
    if (!extension) return false;
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& e) { return kavelon_base::ascii_iequals(*extension, e); });
}

namespace scan {

namespace {

using kavelon_domain::DateSource;
using kavelon_domain::TakenAt;
using kavelon_domain::Timestamp;

// This is only a request: a file system may have no creation time, so the bits set in stx_mask
// afterwards tell which fields were filled.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// Times before 1970 become 0.
std::int64_t seconds_since_epoch(const struct statx_timestamp& t) { return t.tv_sec < 0 ? 0 : t.tv_sec; }

bool valid(const struct statx_timestamp& t) { return t.tv_nsec < 1'000'000'000u; }

}  // namespace

TakenAt local_taken_at(const struct statx& metadata) {
    // Creation time wins when it is available, then modification time; with neither, the result is
    // 0 marked as FileModified.
    if ((metadata.stx_mask & STATX_BTIME) && valid(metadata.stx_btime)) {
        return TakenAt{Timestamp(seconds_since_epoch(metadata.stx_btime)), DateSource::FileCreated};
    }
    if ((metadata.stx_mask & STATX_MTIME) && valid(metadata.stx_mtime)) {
        return TakenAt{Timestamp(seconds_since_epoch(metadata.stx_mtime)), DateSource::FileModified};
    }
    return TakenAt{Timestamp(0), DateSource::FileModified};
}

std::int64_t modified_stamp(const struct statx& metadata) {
    if (!(metadata.stx_mask & STATX_MTIME) || !valid(metadata.stx_mtime)) return 0;
    return seconds_since_epoch(metadata.stx_mtime);
}

std::optional<std::int64_t> modified_nanos(const struct statx& metadata) {
    constexpr std::int64_t kNanos = 1'000'000'000;
    const auto& t = metadata.stx_mtime;
    // A time before 1970 gives no value here, where modified_stamp gives 0. The upper bound keeps
    // the product and the added nanoseconds within 64 bits: the largest accepted second is
    // 9223372035. For example, 2 s and 5 ns give 2000000005.
    if (!(metadata.stx_mask & STATX_MTIME) || !valid(t) || t.tv_sec < 0 ||
        t.tv_sec > std::numeric_limits<std::int64_t>::max() / kNanos - 1) {
        return std::nullopt;
    }
    return t.tv_sec * kNanos + static_cast<std::int64_t>(t.tv_nsec);
}

std::expected<std::optional<std::vector<LocalPhoto>>, LocalSourceError> scan_directory_progress(
    const std::filesystem::path& root, const ScanOptions& options, const StopRequested& stop,
    const Progress& progress) {
    detail::DirListing listing(root);
    if (!listing.ok()) {
        return std::unexpected(
            LocalSourceError::io(LocalSourceError::Kind::ReadDirectory, root, listing.error()));
    }

    // Every kept entry is a regular file, never a link, so its canonical path
    // is the canonical folder joined with its name: one resolution per scan.
    std::error_code canonical_error;
    const std::filesystem::path canonical_root = std::filesystem::canonical(root, canonical_error);

    std::vector<LocalPhoto> photos;
    std::string_view name;
    unsigned char d_type = DT_UNKNOWN;
    while (listing.next(name, d_type)) {
        // Stopping is checked before each entry and returns an empty optional, which drops the
        // photos found so far and stays distinct from both an error and an empty folder.
        if (stop && stop()) return std::optional<std::vector<LocalPhoto>>{};
        detail::EntryType type;
        if (!listing.type_of(name, d_type, type) || type != detail::EntryType::Regular) continue;
        const std::filesystem::path entry_path = root / name;
        // The name tests come before statx, so files that will not be kept cost no metadata call.
        if (!options.include_hidden && detail::is_hidden_name(name)) continue;
        if (!options.accepts_extension(entry_path)) continue;

        struct statx metadata {};
        // Looking the name up relative to the open folder keeps to the folder being listed even if
        // its path is renamed meanwhile. Links are not followed.
        if (::statx(listing.fd(), std::string(name).c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                    kStatxMask, &metadata) != 0) {
            continue;
        }
        // The entry may have been swapped for something else since it was listed.
        if ((metadata.stx_mask & STATX_TYPE) && !S_ISREG(metadata.stx_mode)) continue;
        std::filesystem::path canonical;
        // If the root could not be resolved, each entry is resolved on its own, and one that fails
        // is skipped.
        if (!canonical_error) {
            canonical = canonical_root / name;
        } else {
            std::error_code ec;
            canonical = std::filesystem::canonical(entry_path, ec);
            if (ec) continue;
        }
        photos.push_back(LocalPhoto{std::move(canonical), kavelon_base::utf8_lossy(name),
                                    local_taken_at(metadata), metadata.stx_size, modified_stamp(metadata),
                                    modified_nanos(metadata)});
        // Progress reports the running number of photos kept, not of entries read, and runs before
        // the sort.
        if (progress) progress(photos.size());
    }
    std::stable_sort(photos.begin(), photos.end(), [](const LocalPhoto& a, const LocalPhoto& b) {
        // Oldest first; photos from the same second are ordered by the bytes of their names, so
        // capitals come before small letters.
        if (a.taken_at.timestamp != b.taken_at.timestamp) return a.taken_at.timestamp < b.taken_at.timestamp;
        return a.name < b.name;
    });
    return std::optional<std::vector<LocalPhoto>>(std::move(photos));
}

std::expected<std::vector<LocalPhoto>, LocalSourceError> scan_directory(const std::filesystem::path& root,
                                                                        const ScanOptions& options) {
    auto result = scan_directory_progress(root, options, {}, {});
    if (!result) return std::unexpected(std::move(result.error()));
    // With no stop callback the scan cannot return the empty optional, so the inner value is
    // present here.
    return std::move(**result);
}

std::expected<kavelon_domain::PhotoSource, LocalSourceError> source_for_root(
    const std::filesystem::path& root) {
    std::error_code ec;
    // Resolving first gives two spellings of one folder, such as one through a link, the same
    // source text.
    const auto canonical = std::filesystem::canonical(root, ec);
    if (ec) return std::unexpected(LocalSourceError::io(LocalSourceError::Kind::Canonicalize, root, ec));
    return kavelon_domain::PhotoSource{
        kavelon_domain::LocalSource{kavelon_base::utf8_lossy(canonical.native())}};
}

}  // namespace scan

}  // namespace kavelon_local
