/*
 * Renders a frame for output. The recipe runs first, and the output size is then worked out from
 * the rendered frame, whose sides may differ from those of the source. If the sizes differ, the
 * frame is cut about its centre to the target ratio, when there is one, and then resized.
 */
#include "kavelon_image/publication.hpp"

#include <cmath>
#include <optional>

#include "edit/geometry.hpp"

namespace kavelon_image::publication {
namespace {


// round(v) at least 1 and at most limit.
std::uint32_t side(float v, std::uint32_t limit) {
    const float r = std::round(v);
    // Negated so that NaN also gives 1 and never reaches the cast.
    if (!(r >= 1.0f)) return 1;
    return r >= static_cast<float>(limit) ? limit : static_cast<std::uint32_t>(r);
}

}  // namespace

Rgba8Image render_publication(const Rgba8Image& image, const kavelon_domain::EditRecipe& recipe,
                              const kavelon_domain::PublicationSettings& settings) {
    Rgba8Image rendered = Rgba8Image::apply(image, recipe);
    const auto size = settings.output_size(rendered.width, rendered.height);
    if (size.width == rendered.width && size.height == rendered.height) return rendered;
    if (rendered.pixels.empty()) return rendered;

    const std::optional<float> ratio = settings.target_ratio();
    const std::uint32_t w = rendered.width, h = rendered.height;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    if (ratio && aspect != *ratio) {
        geometry::PixelRect cut{0, 0, w, h};
        // With ratio 1, a 400 x 300 frame keeps 300 columns from column 50, and a 300 x 400 frame
        // keeps 300 rows from row 50.
        if (aspect > *ratio) {
            cut.width = side(*ratio * static_cast<float>(h), w);
            cut.left = (w - cut.width) / 2;
        } else {
            cut.height = side(static_cast<float>(w) / *ratio, h);
            cut.top = (h - cut.height) / 2;
        }
        rendered = geometry::copy_rect(rendered, cut);
    }
    return Rgba8Image::resized(rendered, size.width, size.height);
}

}  // namespace kavelon_image::publication
