/*
 * Decodes an image upright at the smallest JPEG scale that still meets the caller's minimum size.
 * The orientation is read first because the minimum is stated for the upright picture while the
 * codec scales the stored one. The decoded frame is turned last and returned with the upright full
 * size.
 */
#include <optional>

#include "decode/codecs.hpp"
#include "kavelon_image/orientation.hpp"
#include "kavelon_image/reduced_decode.hpp"

namespace kavelon_image::orientation {

namespace {

// Rounds up, as libjpeg does: 1001 at 3 eighths is 3003 / 8, which gives 376.
std::uint32_t scaled_side(std::uint32_t side, unsigned eighths) {
    return static_cast<std::uint32_t>((std::uint64_t{side} * eighths + 7) / 8);
}

// The fewest eighths whose stored sides still hold what the caller needs;
// 8 (the full size) when nothing smaller does.
unsigned fewest_eighths(std::uint32_t width, std::uint32_t height, ImageSize need) {
    // For a stored 4000 x 3000 and a need of 1000 x 700, 1 eighth gives 500 x 375 and fails; 2
    // eighths give 1000 x 750 and win.
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        if (scaled_side(width, eighths) >= need.width && scaled_side(height, eighths) >= need.height) return eighths;
    }
    return 8;
}

std::expected<ReducedFrame, DecodeError> decode_reduced(std::span<const std::uint8_t> bytes,
                                                        const MinimumSize& minimum, FrameReuse* reuse) {
    const std::uint16_t code = read_orientation(bytes);
    const bool swap = swaps_dimensions(code);
    std::optional<ImageSize> full;
    // The same decoder as a full decode, with a fresh decompressor per file;
    // only the scale differs.
    const auto choose = [&](unsigned width, unsigned height) {
        // With a quarter turn, a stored 4000 x 3000 is presented to `minimum` as 3000 x 4000, and
        // its answer is swapped back before it is compared with stored sides.
        full = swap ? ImageSize{height, width} : ImageSize{width, height};
        ImageSize need = minimum(*full);
        if (swap) need = {need.height, need.width};
        return fewest_eighths(width, height, need);
    };
    auto frame = guess_format(bytes) == ImageFormat::Jpeg && minimum
                     ? codecs::decode_jpeg_scaled(bytes, choose, reuse)
                     : decode_image(bytes);
    if (!frame) return std::unexpected(std::move(frame.error()));
    DecodedFrame upright = apply(std::move(*frame), code);
    // `full` stays empty when the chooser did not run; that frame was decoded unscaled, so its own
    // size is the full one.
    const ImageSize size = full.value_or(ImageSize{upright.width, upright.height});
    return ReducedFrame{std::move(upright), size};
}

}  // namespace

std::expected<ReducedFrame, DecodeError> decode_oriented_reduced(std::span<const std::uint8_t> bytes,
                                                                 const MinimumSize& minimum) {
    return decode_reduced(bytes, minimum, nullptr);
}

std::expected<ReducedFrame, DecodeError> decode_oriented_reduced(std::span<const std::uint8_t> bytes,
                                                                 const MinimumSize& minimum,
                                                                 FrameReuse& reuse) {
    return decode_reduced(bytes, minimum, &reuse);
}

}  // namespace kavelon_image::orientation
