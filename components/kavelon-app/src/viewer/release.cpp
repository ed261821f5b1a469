#include "viewer/release.hpp"

#include "kavelon_base/worker.hpp"
#include "kavelon_preview/pixel_buffers.hpp"

namespace kavelon_app::viewer {

void release_pixels(kavelon_image::Rgba8Image image) {
    if (image.pixels.size() < RELEASE_OFF_THREAD_BYTES) return;
    // When no thread starts, the pixels go with the job, here. A large
    // frame's buffer is kept for the next frame's tiers.
    (void)kavelon_base::worker::spawn([pixels = std::move(image.pixels)]() mutable {
        kavelon_preview::pixel_buffers::give(std::move(pixels));
    });
}

}  // namespace kavelon_app::viewer
