#include <turbojpeg.h>

#include <memory>
#include <optional>

#include "decode/codecs.hpp"
#include "kavelon_image/orientation.hpp"
#include "kavelon_image/reduced_decode.hpp"

namespace kavelon_image::orientation {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle& thread_handle() {
    thread_local Handle handle;
    if (!handle) handle.reset(tjInitDecompress());
    return handle;
}

// The smallest scaling factor whose stored sides still hold `need`; none
// when only the full size does.
std::optional<tjscalingfactor> smallest_scale(int width, int height, ImageSize need) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    std::optional<tjscalingfactor> best;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num >= f.denom) continue;
        if (TJSCALED(width, f) < static_cast<int>(need.width) || TJSCALED(height, f) < static_cast<int>(need.height)) {
            continue;
        }
        if (!best || f.num * best->denom < best->num * f.denom) best = f;
    }
    return best;
}

// A clean decode at the factor, or none: anything unusual (a warning, an
// ink colour space) is left to the full decoder, which knows those cases.
std::optional<DecodedFrame> decode_scaled(std::span<const std::uint8_t> bytes, const MinimumSize& minimum,
                                          std::uint16_t code, ImageSize& full) {
    if (bytes.size() > 0xFFFF'FFFFul) return std::nullopt;
    Handle& handle = thread_handle();
    if (!handle) return std::nullopt;
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0 || colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        handle.reset();
        return std::nullopt;
    }
    const bool swap = swaps_dimensions(code);
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    full = swap ? ImageSize{h, w} : ImageSize{w, h};
    ImageSize need = minimum(full);
    if (swap) need = {need.height, need.width};
    const auto factor = smallest_scale(width, height, need);
    if (!factor) return std::nullopt;

    const tjscalingfactor f = *factor;
    const int sw = TJSCALED(width, f), sh = TJSCALED(height, f);
    const bool gray = colorspace == TJCS_GRAY;
    auto frame = codecs::allocate_frame(static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh),
                                        gray ? PixelLayout::Gray8 : PixelLayout::Rgb8);
    if (!frame) return std::nullopt;
    if (tjDecompress2(handle.get(), bytes.data(), size, frame->data.get(), sw, 0, sh, gray ? TJPF_GRAY : TJPF_RGB,
                      TJFLAG_STOPONWARNING) != 0) {
        handle.reset();
        return std::nullopt;
    }
    return std::move(*frame);
}

}  // namespace

std::expected<ReducedFrame, DecodeError> decode_oriented_reduced(std::span<const std::uint8_t> bytes,
                                                                 const MinimumSize& minimum) {
    const std::uint16_t code = read_orientation(bytes);
    if (guess_format(bytes) == ImageFormat::Jpeg && minimum) {
        ImageSize full;
        if (auto scaled = decode_scaled(bytes, minimum, code, full)) return ReducedFrame{apply(std::move(*scaled), code), full};
    }
    auto frame = decode_image(bytes);
    if (!frame) return std::unexpected(std::move(frame.error()));
    DecodedFrame upright = apply(std::move(*frame), code);
    const ImageSize full{upright.width, upright.height};
    return ReducedFrame{std::move(upright), full};
}

}  // namespace kavelon_image::orientation
