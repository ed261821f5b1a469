#pragma once
// The grid's colours. Translucent fills are given premultiplied, as the
// renderer blends them inside `fill_premultiplied`; where it cannot, the
// nearest straight colour (`kavelon_ui::premultiplied`) is drawn instead.
// Theme roles read the current toolkit style.

#include <cstdint>

#include <imgui.h>

#include "kavelon_domain/tag.hpp"
#include "kavelon_tags/tag_menu_job.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

using Rgba = kavelon_tags::Rgba8;

[[nodiscard]] constexpr ImU32 packed(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

namespace colours {

inline constexpr Rgba MARKED{200, 60, 60, 255};
inline constexpr Rgba TAG_MARKED{214, 158, 46, 255};
inline constexpr Rgba ACTIVE{150, 150, 155, 255};
inline constexpr Rgba ACTIVE_FILL{30, 55, 75, 28};  // premultiplied
inline constexpr Rgba IN_COMPARISON{30, 130, 190, 255};
inline constexpr Rgba EDITED{124, 58, 237, 255};
inline constexpr Rgba EXPORTED{13, 148, 136, 255};
inline constexpr Rgba WATERMARK_TINT{16, 16, 16, 16};  // premultiplied

// The series colour at opacity 42/255, premultiplied.
[[nodiscard]] Rgba series_tint(Rgba series);
// Black on light tag colours (0.299 R + 0.587 G + 0.114 B above 150), else
// white.
[[nodiscard]] Rgba text_on(kavelon_domain::TagColor background);
[[nodiscard]] constexpr Rgba opaque(kavelon_domain::TagColor c) { return {c.r, c.g, c.b, 255}; }

}  // namespace colours

// Theme roles in the current style.
namespace theme {
[[nodiscard]] ImU32 panel();        // opaque window fill
[[nodiscard]] ImU32 faint();        // header band fill
[[nodiscard]] ImU32 selection();
[[nodiscard]] ImU32 outline();      // frames of non-interactive widgets
[[nodiscard]] ImU32 strong_text();
[[nodiscard]] ImU32 weak_text();
[[nodiscard]] ImU32 error_text();
}  // namespace theme

// A filled rounded rectangle in a premultiplied colour.
void fill_premultiplied(kavelon_ui::UiContext& ctx, ImDrawList& list, ImVec2 min, ImVec2 max, Rgba colour,
                        float rounding);

}  // namespace kavelon_app
