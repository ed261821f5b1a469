#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "kavelon_edit/render/engine.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/metadata.hpp"
#include "kavelon_image/orientation.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_image::Rgba8Image;

// The whole file, upright, in RGBA. The codec's frame is dropped before the
// caller scales, so only one full-size copy outlives this call.
std::expected<Rgba8Image, std::string> open_image(const std::filesystem::path& path) {
    auto bytes = kavelon_image::metadata::read_file_head(path, kavelon_image::kMaxDecodeBufferBytes);
    if (!bytes) return std::unexpected(bytes.error().message());
    auto frame = kavelon_image::orientation::decode_oriented(*bytes);
    if (!frame) return std::unexpected(frame.error().message());
    return kavelon_image::to_rgba8(*frame);
}

std::uint32_t scaled_side(std::uint32_t side, double factor) {
    const double scaled = std::round(static_cast<double>(side) * factor);
    return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, 4294967295.0));
}

}  // namespace

Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t bound) {
    if (width == 0 || height == 0) return {width, height};
    const double factor = std::min(static_cast<double>(bound) / width, static_cast<double>(bound) / height);
    return {scaled_side(width, factor), scaled_side(height, factor)};
}

std::expected<Rgba8Image, std::string> decode_preview(const std::filesystem::path& path) {
    auto image = open_image(path);
    if (!image) {
        return std::unexpected(i18n::tr_format(i18n::keys::failed_to_open_the_frame_error,
                                               {{"error", i18n::Arg::text(image.error())}}));
    }
    const Size size = fit_size(image->width, image->height);
    if (size == Size{image->width, image->height}) return image;
    return Rgba8Image::resized(*image, size.width, size.height);
}

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kavelon_edit::render
