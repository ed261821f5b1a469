/*
 * Decodes a photo to an upright RGBA preview that fits the bound, and counts the processors open
 * to this process. decode_preview lets the decoder shrink the image early and then resizes to the
 * exact fitted size if the two differ. A failed open comes back as translated text.
 */
#include "kavelon_image/decode.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "kavelon_edit/render/engine.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_image::Rgba8Image;

// Upright, decoded no larger than the fitted size needs: a JPEG through its
// DCT scaling. Only the RGBA copy outlives this call.
std::expected<std::pair<Rgba8Image, Size>, std::string> open_fitted(const std::filesystem::path& path) {
    const auto minimum = [](kavelon_image::ImageSize full) {
        // Capped at the full size, since fit_size also enlarges: a small image is decoded as it is
        // and scaled up afterwards.
        const Size fitted = fit_size(full.width, full.height);
        return kavelon_image::ImageSize{std::min(fitted.width, full.width),
                                        std::min(fitted.height, full.height)};
    };
    auto reduced = kavelon_preview::media_source::open_image_reduced(path, minimum);
    if (!reduced) return std::unexpected(reduced.error().message());
    // Fitted from the full size, because the reduced frame's rounded sides could shift the ratio.
    return std::pair{kavelon_image::to_rgba8(reduced->frame),
                     fit_size(reduced->full.width, reduced->full.height)};
}

std::uint32_t scaled_side(std::uint32_t side, double factor) {
    const double scaled = std::round(static_cast<double>(side) * factor);
    // A thin side never rounds to zero: 4000 by 1 with a bound of 1000 gives 1000 by 1.
    return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, 4294967295.0));
}

}  // namespace

Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound) {
    if (width == 0 || height == 0) return {width, height};
    const double factor = std::min(static_cast<double>(bound) / width, static_cast<double>(bound) / height);
    return {scaled_side(width, factor), scaled_side(height, factor)};
}

std::expected<Rgba8Image, std::string> decode_preview(const std::filesystem::path& path) {
    auto opened = open_fitted(path);
    if (!opened) {
        return std::unexpected(i18n::tr_format(i18n::keys::failed_to_open_the_frame_error,
                                               {{"error", i18n::Arg::text(opened.error())}}));
    }
    auto& [image, size] = *opened;
    if (size == Size{image.width, image.height}) return std::move(image);
    return Rgba8Image::resized(image, size.width, size.height);
}

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine's processor count.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kavelon_edit::render
