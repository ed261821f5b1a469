#pragma once
// One decode of a frame's bytes into several viewer tiers at once: a JPEG
// is decoded band by band at the smallest fast DCT scale that holds the
// largest tier wanted, each band reduced into that tier while it is still
// in cache (on a thread of its own for a large frame), and each smaller
// tier from the larger one's rows; other formats are decoded whole and
// reduced the same way after.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kavelon_image/rgba8_image.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_preview {

struct TierOrder {
    std::vector<std::uint32_t> sides;  // long sides
    // Every side its own image: sides of one size get copies written while
    // the rows are reduced. Else sides of one size share one image.
    bool image_per_side = false;
    // One more copy of this side's image, for the store.
    std::optional<std::size_t> store_copy_of;
    // Asked between bands; a stopped decode fails.
    std::function<bool()> stopped;
};

struct TierImages {
    kavelon_image::ImageSize upright;  // of the whole frame
    std::vector<kavelon_image::Rgba8Image> images;  // upright
    std::vector<std::size_t> of_side;  // per side, its image
    std::optional<kavelon_image::Rgba8Image> store_copy;
};

std::expected<TierImages, MediaError> decode_tiers(std::span<const std::uint8_t> bytes, const TierOrder& order);

// The fast DCT scale a JPEG of this upright size is decoded at for a tier
// of long side `side`.
unsigned tier_eighths(kavelon_image::ImageSize upright, std::uint32_t side);

}  // namespace kavelon_preview
