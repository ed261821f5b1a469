#pragma once
// A gallery made directly from a list of image files, for the self-tests.

#include <filesystem>
#include <span>
#include <vector>

#include "kavelon_gallery/gallery.hpp"

namespace kavelon_desktop {

// One item per path, named after its file name ("frame-<i>" without one),
// captured i minutes after the epoch so the list order is kept.
std::vector<kavelon_gallery::GalleryItem> build_items(std::span<const std::filesystem::path> paths);

}  // namespace kavelon_desktop
