#pragma once
// The four tone curves of a recipe as one lookup table per colour channel,
// built once per frame so no curve is evaluated per pixel.

#include <array>

#include "kavelon_domain/edits/curves.hpp"
#include "kavelon_image/tone.hpp"

namespace kavelon_image {

struct CurveLuts {
    // False when all four curves are the identity; the tables are unused then.
    bool active = false;
    // Red, green, blue: entry i is the output (0 … 1) for input i / 255.
    std::array<std::array<float, 256>, 3> tables{};

    static CurveLuts build(const kavelon_domain::ToneCurves& curves);
    // Maps each channel through its table with linear interpolation.
    static tone::Rgb apply(const CurveLuts& luts, tone::Rgb rgb);
};

}  // namespace kavelon_image
