/*
 * Supplies the gallery's colours and its translucent fills. The colours functions derive tints and
 * ink from series and tag colours, while the theme functions read the current ImGui style at each
 * call and so follow a style change. fill_premultiplied paints a rounded rectangle in
 * premultiplied blending where the context can switch to it, and otherwise converts the colour for
 * the normal path.
 */
#include "kavelon_app/gallery/colours.hpp"

#include <algorithm>

#include "kavelon_tags/tag_menu_job.hpp"
#include "kavelon_ui/colour.hpp"
#include "kavelon_ui/palette.hpp"

namespace kavelon_app {

namespace colours {

namespace {
constexpr unsigned SERIES_ALPHA = 42;

// Adding half the denominator rounds to nearest: 200 at 42/255 gives (8400 + 127) / 255 = 33. The
// denominator must not be 0.
std::uint8_t scaled(unsigned value, unsigned numerator, unsigned denominator) {
    return static_cast<std::uint8_t>(std::min(255u, (value * numerator + denominator / 2) / denominator));
}
}  // namespace

// The channels are scaled by the same 42/255 that becomes the alpha, so the result is already
// premultiplied.
Rgba series_tint(Rgba s) {
    return {scaled(s.r, SERIES_ALPHA, 255), scaled(s.g, SERIES_ALPHA, 255), scaled(s.b, SERIES_ALPHA, 255),
            static_cast<std::uint8_t>(SERIES_ALPHA)};
}

Rgba text_on(kavelon_domain::TagColor c) {
    const kavelon_tags::Rgba8 ink = kavelon_tags::tag_text_color(c);
    return {ink.r, ink.g, ink.b, ink.a};
}

}  // namespace colours

namespace theme {

namespace {
ImU32 role(ImGuiCol colour) { return ImGui::GetColorU32(colour); }
}  // namespace

// Alpha is forced to full, so the panel colour covers what lies behind it even when the style's
// window background is translucent.
ImU32 panel() { return role(ImGuiCol_WindowBg) | IM_COL32_A_MASK; }
ImU32 faint() { return role(ImGuiCol_TableHeaderBg); }
ImU32 selection() { return role(ImGuiCol_HeaderActive); }
ImU32 outline() { return role(ImGuiCol_Border); }
ImU32 strong_text() { return role(ImGuiCol_Text); }
ImU32 weak_text() { return role(ImGuiCol_TextDisabled); }
ImU32 error_text() { return ImGui::ColorConvertFloat4ToU32(kavelon_ui::error_text()); }

}  // namespace theme

void fill_premultiplied(kavelon_ui::UiContext& ctx, ImDrawList& list, ImVec2 min, ImVec2 max, Rgba colour,
                        float rounding) {
    if (ctx.begin_premultiplied(list)) {
        // Only vertices added from here on belong to this rectangle; earlier ones in the list must
        // keep their colours.
        const int first = list.VtxBuffer.Size;
        list.AddRectFilled(min, max, packed(colour), rounding);
        // The anti-aliased fringe fades only the alpha; premultiplied, its
        // colour must fade with it or the edge adds a bright rim.
        for (int v = first; v < list.VtxBuffer.Size; ++v) {
            if ((list.VtxBuffer[v].col & IM_COL32_A_MASK) == 0) list.VtxBuffer[v].col = 0;
        }
        ctx.end_premultiplied(list);
    } else {
        list.AddRectFilled(min, max, kavelon_ui::premultiplied(colour.r, colour.g, colour.b, colour.a), rounding);
    }
}

}  // namespace kavelon_app
