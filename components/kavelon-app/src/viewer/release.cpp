#include "viewer/release.hpp"

#include "kavelon_base/worker.hpp"

namespace kavelon_app::viewer {

void release_pixels(kavelon_image::Rgba8Image image) {
    if (image.pixels.size() < RELEASE_OFF_THREAD_BYTES) return;
    // When no thread starts, the pixels go with the job, here.
    (void)kavelon_base::worker::spawn([pixels = std::move(image.pixels)]() mutable {
        std::vector<std::uint8_t>().swap(pixels);
    });
}

}  // namespace kavelon_app::viewer
