#include "kavelon_tags/tag_menu_job.hpp"

namespace kavelon_tags {

Rgba8 tag_text_color(kavelon_domain::TagColor c) {
    // In single precision and in this order, so a grey of exactly 150
    // stays on the white side.
    const float luminance = (0.299f * static_cast<float>(c.r) + 0.587f * static_cast<float>(c.g)) +
                            0.114f * static_cast<float>(c.b);
    return luminance > 150.0f ? Rgba8{0, 0, 0, 255} : Rgba8{255, 255, 255, 255};
}

TagMenuJob tag_menu_job(std::string_view name, bool assigned, kavelon_domain::TagColor color) {
    const Rgba8 ink = tag_text_color(color);
    const Rgba8 fill{color.r, color.g, color.b, 255};
    Rgba8 mark = ink;
    if (!assigned) mark.a = 0;
    return TagMenuJob{
        {MenuSection{std::string(TAG_MENU_CHECK), mark, fill}, MenuSection{std::string(name), ink, fill}}};
}

}  // namespace kavelon_tags
