/*
 * Turns a list of image paths into gallery items and installs them in the application as its
 * gallery. The items are built first, then the gallery is rebuilt and moved into the app, and the
 * number of items the app now holds is returned.
 */
#include <fmt/format.h>

#include "kavelon_base/utf8.hpp"
#include "kavelon_desktop/self_test_gallery.hpp"

namespace kavelon_desktop {

std::vector<kavelon_gallery::GalleryItem> build_items(std::span<const std::filesystem::path> paths) {
    std::vector<kavelon_gallery::GalleryItem> items;
    items.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::filesystem::path& path = paths[i];
        const std::string file = path.filename().native();
        // A path ending in a slash has no file name, so index 3 would become "frame-3".
        std::string name = file.empty() ? fmt::format("frame-{}", i) : kavelon_base::utf8_lossy(file);
        kavelon_gallery::GalleryItem item;
        // The id is made from the name before the name is moved away.
        item.id = kavelon_domain::PhotoId(name);
        item.name = std::move(name);
        item.media_path = path;
        // Times grow with the list index, so the third path gets 120.
        item.taken_at = {kavelon_domain::Timestamp(static_cast<std::int64_t>(i) * 60),
                         kavelon_domain::DateSource::DateTimeOriginal};
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace kavelon_desktop


namespace kavelon_desktop {

std::size_t install_local_gallery(kavelon_app::KavelonApp& app, std::span<const std::filesystem::path> paths) {
    kavelon_gallery::Gallery gallery = kavelon_gallery::Gallery::from_items(build_items(paths), {});
    gallery.rebuild();
    app.install_gallery(std::move(gallery));
    return shown_frames(app);
}

std::size_t shown_frames(const kavelon_app::KavelonApp& app) {
    return app.gallery.gallery ? app.gallery.gallery->items.size() : 0;
}

}  // namespace kavelon_desktop
