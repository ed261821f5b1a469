#pragma once
// A gallery made directly from a list of image files, for the self-tests.

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_gallery/gallery.hpp"

namespace kavelon_desktop {

// One item per path, named after its file name ("frame-<i>" without one),
// captured i minutes after the epoch so the list order is kept.
std::vector<kavelon_gallery::GalleryItem> build_items(std::span<const std::filesystem::path> paths);

// The items as the application's gallery; the number of frames it shows
// now (0 when none).
std::size_t install_local_gallery(kavelon_app::KavelonApp& app, std::span<const std::filesystem::path> paths);

// The number of frames of the gallery the application shows.
std::size_t shown_frames(const kavelon_app::KavelonApp& app);

}  // namespace kavelon_desktop
