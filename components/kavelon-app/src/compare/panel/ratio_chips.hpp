#pragma once
// The aspect chips of the Crop section: nine small buttons, each with a
// miniature of its frame shape, that choose between the free crop frame and
// a fixed frame of one aspect.

#include <optional>
#include <string>

#include "kavelon_edit/compare/crop_ratio.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::panel {

inline constexpr float CHIP_WIDTH = 64.0f;
inline constexpr float CHIP_HEIGHT = 26.0f;

inline constexpr kavelon_edit::CropAspect ASPECTS[] = {
    kavelon_edit::CropAspect::Free,         kavelon_edit::CropAspect::Square,
    kavelon_edit::CropAspect::Portrait4x5,  kavelon_edit::CropAspect::Portrait3x4,
    kavelon_edit::CropAspect::Landscape3x2, kavelon_edit::CropAspect::Wide16x9,
    kavelon_edit::CropAspect::Wide191x1,    kavelon_edit::CropAspect::Story9x16,
    kavelon_edit::CropAspect::Golden};

[[nodiscard]] std::string chip_label(kavelon_edit::CropAspect aspect);

// The miniature inside its 14 × 16 box, from the box's top-left corner: the
// largest rectangle of the aspect, centred; the whole box for Free.
struct Miniature {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
[[nodiscard]] Miniature miniature(kavelon_edit::CropAspect aspect);

// Draws the chips across the available width, wrapping; the chip clicked.
[[nodiscard]] std::optional<kavelon_edit::CropAspect> aspect_chips(kavelon_edit::CropAspect stored);

// The composition grid of the fixed frame, chosen here as well; side by
// side when the panel's groups are rows.
void draw_overlay_controls(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ui, bool in_row);

}  // namespace kavelon_app::compare::panel
