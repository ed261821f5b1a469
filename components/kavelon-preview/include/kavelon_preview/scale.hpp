#pragma once
// Reducing decoded frames for thumbnails and viewer tiers: the target size
// rule and a box filter, in which each output pixel is the mean of the
// source pixels inside its cell and each source pixel counts once.

#include <cstdint>
#include <memory>
#include <vector>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_preview {

// Unchanged when both sides fit `side`; else both scaled by
// min(side / width, side / height), rounded half away from 0, at least 1.
kavelon_image::ImageSize fit_within(kavelon_image::ImageSize size, std::uint32_t side);

// The box filter fed rows from the top as they come, a few at a time, so a
// frame is reduced while it is decoded. A target larger than the rows on
// either side keeps their size (the rows are then only widened to RGBA).
class RowScaler {
public:
    // `layout` is Gray8, Rgb8 or Rgba8. The result is written into
    // `storage`, whose pages are reused when it is large enough.
    RowScaler(kavelon_image::ImageSize from, kavelon_image::PixelLayout layout, kavelon_image::ImageSize to,
              std::vector<std::uint8_t> storage = {});
    RowScaler(RowScaler&&) noexcept;
    RowScaler& operator=(RowScaler&&) noexcept;
    ~RowScaler();

    // Before the first row: one more copy of the result is written into
    // `storage` as the result is, row by row.
    void copy_into(std::vector<std::uint8_t> storage);
    // Before the first row: the result's rows, as they are written, are the
    // rows `next` reduces (which then takes RGBA rows of this target's
    // size). `next` must outlive this scaler's last row.
    void feed(RowScaler& next);
    // The next `count` rows, tightly packed.
    void add(const std::uint8_t* rows, std::uint32_t count);
    // Once every row was added.
    kavelon_image::Rgba8Image finish();
    // After finish: the copies asked for.
    std::vector<kavelon_image::Rgba8Image> copies();
    [[nodiscard]] kavelon_image::ImageSize target() const { return to_; }

    struct Impl;

private:
    kavelon_image::ImageSize to_;
    std::unique_ptr<Impl> impl_;
};

// The frame as 8-bit RGBA at exactly `target` (never larger than the
// frame; a larger target keeps the frame's size).
kavelon_image::Rgba8Image box_scale_to_rgba(const kavelon_image::DecodedFrame& frame, kavelon_image::ImageSize target);
kavelon_image::Rgba8Image box_scale(const kavelon_image::Rgba8Image& image, kavelon_image::ImageSize target);

}  // namespace kavelon_preview
