#pragma once
// Giving back the pixels of a large frame takes the system milliseconds
// (tens of megabytes of pages); the viewer lets a short-lived thread do it
// so a page never waits for it. The largest are kept for the preview
// loader's next tiers instead.

#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_app::viewer {

// Frames above this many bytes go to a thread; smaller ones are freed here.
inline constexpr std::size_t RELEASE_OFF_THREAD_BYTES = std::size_t{8} << 20;

void release_pixels(kavelon_image::Rgba8Image image);

}  // namespace kavelon_app::viewer
