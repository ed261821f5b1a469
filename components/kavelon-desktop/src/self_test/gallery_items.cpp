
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
        std::string name = file.empty() ? fmt::format("frame-{}", i) : kavelon_base::utf8_lossy(file);
        kavelon_gallery::GalleryItem item;
        item.id = kavelon_domain::PhotoId(name);
        item.name = std::move(name);
        item.media_path = path;
        item.taken_at = {kavelon_domain::Timestamp(static_cast<std::int64_t>(i) * 60),
                         kavelon_domain::DateSource::DateTimeOriginal};
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace kavelon_desktop

