#pragma once
// The ordered photos of one source as the user interface shows them, with
// their day groups and similar series kept consistent with the order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/golden.hpp"
#include "kavelon_domain/gps.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/perceptual_hash.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_domain/similar.hpp"
#include "kavelon_domain/sort.hpp"
#include "kavelon_domain/taken_at.hpp"
#include "kavelon_gallery/exif_metadata.hpp"
#include "kavelon_local/scan.hpp"

namespace kavelon_gallery {

using kavelon_domain::Dimensions;
using kavelon_domain::PhotoId;

// Threshold of golden selections while similarity highlighting is off.
inline constexpr std::uint32_t DEFAULT_SIMILARITY_DISTANCE = 10;

struct GalleryItem {
    PhotoId id;
    std::string name;  // display name: the file name
    // Canonical local path, or "yadisk://" and the remote path.
    std::optional<std::filesystem::path> media_path;
    // Local path as text, or the Disk path; absent for a public link.
    std::optional<std::string> path_text;
    std::optional<kavelon_domain::ResourceVersion> version;  // remote photos only
    std::optional<kavelon_domain::MediaFingerprint> fingerprint;
    // A local file's modification time in nanoseconds as the scan read it,
    // so the gallery can tell which stored edits fit without reading again.
    std::optional<std::int64_t> modified_nanos;
    kavelon_domain::TakenAt taken_at;
    std::uint64_t size = 0;
    std::optional<kavelon_domain::GpsCoordinates> gps;
    std::optional<Dimensions> dimensions;                // oriented
    std::optional<kavelon_domain::PerceptualHash> hash;  // filled in once known

    // A scanned file under the canonical `root`; an EXIF capture time, when
    // the metadata has one, wins over the file's own time.
    static GalleryItem from_local(const std::filesystem::path& root, const kavelon_local::LocalPhoto& photo,
                                  const ExifMetadata& metadata);
    // An entry listed from the user's Disk or from a public link; any source
    // that is not a public link is taken as the Disk.
    static GalleryItem from_remote(const kavelon_domain::PhotoSource& source,
                                   const kavelon_domain::RemoteEntry& entry);
};

struct Gallery {
    std::vector<GalleryItem> items;  // display order
    std::vector<kavelon_domain::DayGroup> day_groups;
    std::vector<kavelon_domain::SimilarGroup> similar;  // empty while highlighting is off
    std::optional<std::uint32_t> similarity_threshold;  // absent: highlighting off
    kavelon_domain::SortSpec sort;
    kavelon_domain::GoldenMode golden_mode = kavelon_domain::GoldenMode::Complete;

    // A gallery of these items in `sort` order, with its derived lists.
    static Gallery from_items(std::vector<GalleryItem> items, kavelon_domain::SortSpec sort);

    // After `sort` changed: re-sort, regroup by day, recompute series.
    void rebuild();
    // After the threshold changed or a hash was filled in.
    void recompute_similarity();
    // Computed afresh at each call; the gallery is not changed.
    std::vector<kavelon_domain::GoldenSelection> golden_selections() const;
    // Drops every item with this id; rebuilds when any went.
    void remove(const PhotoId& id);
};

using StopPredicate = std::function<bool()>;
using BuildProgress = std::function<void(std::size_t built, std::size_t total)>;
using MetadataProvider = std::function<ExifMetadata(const kavelon_local::LocalPhoto&)>;

// Items in scan order, then sorted. `stop` is asked before each photo; once
// it says yes, nothing is returned and the items built so far are dropped.
// `progress` hears after each photo. With more than one reader the
// metadata is read ahead on that many threads (`metadata` and `stop` must
// then be safe to call from them); the items and the progress stay the same.
std::optional<Gallery> build_local_gallery_progress(const std::filesystem::path& root,
                                                    std::vector<kavelon_local::LocalPhoto> photos,
                                                    kavelon_domain::SortSpec sort, const StopPredicate& stop,
                                                    const BuildProgress& progress,
                                                    const MetadataProvider& metadata, std::size_t readers = 1);

std::optional<Gallery> build_local_gallery_until(const std::filesystem::path& root,
                                                 std::vector<kavelon_local::LocalPhoto> photos,
                                                 kavelon_domain::SortSpec sort, const StopPredicate& stop,
                                                 const MetadataProvider& metadata);

// Keeps the photos of the listing, in listing order. Never fails.
Gallery build_remote_gallery(std::span<const kavelon_domain::RemoteEntry> entries,
                             const kavelon_domain::PhotoSource& source, kavelon_domain::SortSpec sort);

}  // namespace kavelon_gallery

template <>
struct kavelon_domain::GalleryEntryTraits<kavelon_gallery::GalleryItem> {
    using Item = kavelon_gallery::GalleryItem;
    static kavelon_domain::Timestamp taken_at(const Item& i) { return i.taken_at.timestamp; }
    static std::string_view name(const Item& i) { return i.name; }
    static const std::optional<kavelon_domain::GpsCoordinates>& gps(const Item& i) { return i.gps; }
    static const std::optional<kavelon_domain::Dimensions>& dimensions(const Item& i) { return i.dimensions; }
};
