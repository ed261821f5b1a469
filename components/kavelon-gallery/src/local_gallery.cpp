#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_gallery/gallery.hpp"

namespace kavelon_gallery {

namespace {

// `root_token` is photo_key::root_token(root), hashed once per build.
GalleryItem item_from_local(const std::filesystem::path& root, std::string_view root_token,
                            const kavelon_local::LocalPhoto& photo, const ExifMetadata& metadata) {
    GalleryItem item;
    item.id = kavelon_domain::PhotoKey::local(root, root_token, photo.path).to_photo_id();
    item.name = photo.name;
    item.media_path = photo.path;
    item.path_text = kavelon_base::utf8_lossy(photo.path.native());
    item.fingerprint = kavelon_domain::MediaFingerprint{photo.size, photo.modified, photo.name};
    item.modified_nanos = photo.modified_nanos;
    item.taken_at = metadata.taken_at.value_or(photo.taken_at);
    item.size = photo.size;
    item.gps = metadata.gps;
    item.dimensions = metadata.dimensions;
    return item;
}

}  // namespace

GalleryItem GalleryItem::from_local(const std::filesystem::path& root, const kavelon_local::LocalPhoto& photo,
                                    const ExifMetadata& metadata) {
    return item_from_local(root, kavelon_domain::photo_key::root_token(root), photo, metadata);
}

std::optional<Gallery> build_local_gallery_progress(const std::filesystem::path& root,
                                                    std::vector<kavelon_local::LocalPhoto> photos,
                                                    kavelon_domain::SortSpec sort, const StopPredicate& stop,
                                                    const BuildProgress& progress,
                                                    const MetadataProvider& metadata) {
    const std::string root_token = kavelon_domain::photo_key::root_token(root);
    std::vector<GalleryItem> items;
    items.reserve(photos.size());
    for (const kavelon_local::LocalPhoto& photo : photos) {
        if (stop && stop()) return std::nullopt;
        items.push_back(
            item_from_local(root, root_token, photo, metadata ? metadata(photo) : ExifMetadata{}));
        if (progress) progress(items.size(), photos.size());
    }
    return Gallery::from_items(std::move(items), sort);
}

std::optional<Gallery> build_local_gallery_until(const std::filesystem::path& root,
                                                 std::vector<kavelon_local::LocalPhoto> photos,
                                                 kavelon_domain::SortSpec sort, const StopPredicate& stop,
                                                 const MetadataProvider& metadata) {
    return build_local_gallery_progress(root, std::move(photos), sort, stop, {}, metadata);
}

}  // namespace kavelon_gallery
