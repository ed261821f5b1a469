/*
 * Draws the controls for the composition guide and edits the caller's settings in place, returning
 * true when a value changed in this pass. The grid switch comes first, and the kind, colour and
 * opacity controls after it are disabled while the grid is hidden. The safe-area checkbox stands
 * outside that disabled block. Each helper reports its own change and overlay_controls merges the
 * answers, so the caller needs to test only one result.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/wheel.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app::compare::overlay {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::OverlayKind;

std::string kind_text(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::RuleOfThirds: return std::string(i18n::tr(keys::rule_of_thirds));
        case OverlayKind::Diagonal: return std::string(i18n::tr(keys::diagonals));
        case OverlayKind::Center: return std::string(i18n::tr(keys::center));
        case OverlayKind::GoldenRatio: return std::string(i18n::tr(keys::golden_ratio));
    }
    // Reached only by a value outside the four kinds; the chooser then shows an empty preview.
    return {};
}

void hover_text(const std::string& text) { widgets::hover(text); }

bool kind_chooser(OverlaySettings& settings, std::string_view salt) {
    bool changed = false;
    // The "##" prefix keeps the salt out of the visible label while it still forms the ImGui id,
    // so choosers with different salts in one window stay apart.
    const std::string id = "##" + std::string(salt);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 9.0f);
    if (ImGui::BeginCombo(id.c_str(), kind_text(settings.kind).c_str())) {
        for (const OverlayKind kind : kavelon_domain::kOverlayKinds) {
            // Clicking the kind already in use closes the list without reporting a change.
            if (ImGui::Selectable(kind_text(kind).c_str(), kind == settings.kind) && kind != settings.kind) {
                settings.kind = kind;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool colour_button(OverlaySettings& settings) {
    // ImGui edits colours as floats from 0 to 1. A byte of 128 becomes about 0.502 and rounds back
    // to 128 below, so channels the user leaves alone keep their value.
    float rgb[3] = {settings.color[0] / 255.0f, settings.color[1] / 255.0f, settings.color[2] / 255.0f};
    const bool changed = ImGui::ColorEdit3("##overlay_colour", rgb, ImGuiColorEditFlags_NoInputs);
    hover_text(std::string(i18n::tr(keys::grid_line_color)));
    if (!changed) return false;
    // Only the three colour bytes are written; the fourth, which line_colour uses as alpha, stays
    // as it was. The clamp keeps the rounded result within a byte.
    for (int i = 0; i < 3; ++i) settings.color[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f));
    return true;
}

bool opacity_field(kavelon_ui::UiContext& ctx, OverlaySettings& settings) {
    // Shown and dragged in percent: 0.01 of the range per point is 1 %.
    float percent = settings.opacity * 100.0f;
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 4.0f);
    const bool dragged = ImGui::DragFloat("##overlay_opacity", &percent, 1.0f, 0.0f, 100.0f, "%.0f%%");
    // Taken straight after the drag field, while that is still the last item submitted.
    const kavelon_ui::wheel::WheelItem item = kavelon_ui::wheel::WheelItem::last();
    hover_text(std::string(i18n::tr(keys::grid_line_opacity)));
    // The percent value is converted back only after a drag, so an untouched opacity does not pick
    // up rounding from the trip through percent.
    float value = dragged ? percent / 100.0f : settings.opacity;
    const bool wheeled = kavelon_ui::wheel::adjust(ctx, item.id, item.hovered || item.dragged, value, 0.0f, 1.0f);
    // std::clamp lets NaN through, so a value that is not finite is dropped here and the old
    // opacity stays.
    if (!(dragged || wheeled) || !std::isfinite(value)) return false;
    settings.opacity = std::clamp(value, 0.0f, 1.0f);
    return true;
}

}  // namespace

bool overlay_controls(kavelon_ui::UiContext& ctx, OverlaySettings& settings, std::string_view salt, bool in_row) {
    const auto next = [in_row] {
        if (in_row) ImGui::SameLine();
    };
    bool changed = false;
    const std::string grid(i18n::tr(keys::grid));
    // The width is limited to the text because a Selectable otherwise fills the rest of the line,
    // leaving no room for the controls that follow in a row.
    if (ImGui::Selectable(grid.c_str(), settings.visible, 0, ImVec2(ImGui::CalcTextSize(grid.c_str()).x, 0.0f))) {
        settings.visible = !settings.visible;
        changed = true;
    }
    hover_text(std::string(i18n::tr(keys::composition_guide_grid_not_included_in_the)));
    ImGui::BeginDisabled(!settings.visible);
    next();
    // The |= form runs its right side whatever the flag holds, so a change in one control never
    // stops the next from being drawn.
    changed |= kind_chooser(settings, salt);
    next();
    changed |= colour_button(settings);
    next();
    changed |= opacity_field(ctx, settings);
    ImGui::EndDisabled();
    next();
    if (ImGui::Checkbox("Safe areas", &settings.safe_areas)) changed = true;
    hover_text(std::string(i18n::tr(keys::instagram_stories_reels_safe_zones_9_16)));
    return changed;
}

}  // namespace kavelon_app::compare::overlay
