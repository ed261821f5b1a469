#pragma once
// The colours of the gallery's similar series, rebuilt every frame: the
// k-th series of two or more frames takes palette colour k mod 6.

#include <array>
#include <cstddef>
#include <unordered_map>

#include "kavelon_app/gallery/colours.hpp"
#include "kavelon_gallery/gallery.hpp"

namespace kavelon_app {

inline constexpr std::array<Rgba, 6> SERIES_COLORS{{
    {59, 130, 246, 255},
    {34, 197, 94, 255},
    {245, 158, 11, 255},
    {236, 72, 153, 255},
    {139, 92, 246, 255},
    {20, 184, 166, 255},
}};

// Gallery index to its series colour; frames of no series (or of a series
// of one) are absent.
using SeriesColors = std::unordered_map<std::size_t, Rgba>;

[[nodiscard]] SeriesColors series_colors(const kavelon_gallery::Gallery& gallery);

}  // namespace kavelon_app
