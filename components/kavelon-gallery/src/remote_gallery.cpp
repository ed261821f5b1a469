/*
 * Turns the entries of a remote listing into a sorted gallery. Entries that are not photos are
 * dropped before any item is made, and the rest are built from the entry and its source alone, so
 * gps, dimensions and hash stay unset. Gallery::from_items then takes the list over and applies
 * the sort.
 */
#include <variant>

#include "kavelon_gallery/gallery.hpp"

namespace kavelon_gallery {

using kavelon_domain::DateSource;
using kavelon_domain::Timestamp;

GalleryItem GalleryItem::from_remote(const kavelon_domain::PhotoSource& source,
                                     const kavelon_domain::RemoteEntry& entry) {
    GalleryItem item;
    const std::string& path = entry.path.text();
    if (const auto* share = std::get_if<kavelon_domain::ShareLinkSource>(&source)) {
        // The key keeps equal paths of two shares apart: key K with /a.jpg gives share:K/a.jpg.
        item.id = PhotoId("share:" + share->link.key + path);
    } else {
        item.id = PhotoId("disk:" + path);
        item.path_text = path;
    }
    item.name = entry.name;
    item.size = entry.size;
    if (entry.created) {
        item.taken_at = {*entry.created, DateSource::DiskCreated};
    } else {
        // With neither time known the photo lands at timestamp 0, still marked DiskModified.
        item.taken_at = {entry.modified.value_or(Timestamp(0)), DateSource::DiskModified};
    }
    item.media_path = std::filesystem::path(entry.path.as_uri_path());
    item.version = entry.version();
    // The fingerprint prefers the modification time, the capture time the
    // creation time.
    const Timestamp fingerprint_time = entry.modified.value_or(entry.created.value_or(Timestamp(0)));
    // Created 100 and modified 200 give taken_at 100 but 200 here.
    item.fingerprint = kavelon_domain::MediaFingerprint{entry.size, fingerprint_time.seconds, entry.name};
    return item;
}

Gallery build_remote_gallery(std::span<const kavelon_domain::RemoteEntry> entries,
                             const kavelon_domain::PhotoSource& source, kavelon_domain::SortSpec sort) {
    std::vector<GalleryItem> items;
    items.reserve(entries.size());
    for (const kavelon_domain::RemoteEntry& entry : entries) {
        if (entry.is_photo()) items.push_back(GalleryItem::from_remote(source, entry));
    }
    return Gallery::from_items(std::move(items), sort);
}

}  // namespace kavelon_gallery
