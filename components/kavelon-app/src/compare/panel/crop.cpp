// The Crop section: the crop tool's switch, the full-frame reset, the crop
// readout, the horizon and the aspect chips. The tool, the aspect and the
// reset only become requests here; the panel applies them after its commit.

#include <cmath>

#include "compare/panel/ratio_chips.hpp"
#include "compare/panel/pass.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/wheel.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
using i18n::Arg;

constexpr float HORIZON_STEP = 0.05f;

std::string crop_readout(const kavelon_domain::NormalizedCrop& crop) {
    return i18n::tr_format(keys::crop_w_h_x_y, {{"w", Arg::decimal(crop.width * 100.0, 0)},
                                                {"h", Arg::decimal(crop.height * 100.0, 0)},
                                                {"x", Arg::decimal(crop.x * 100.0, 0)},
                                                {"y", Arg::decimal(crop.y * 100.0, 0)}});
}

void tool_group(const Comparison& view, Pass& pass, kavelon_ui::UiContext& ui) {
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        // The button shows the tool's current state and a click requests the opposite. Without a
        // click the request is left alone.
        if (toggle_button(&group, i18n::tr(keys::frame), view.crop_tool)) pass.crop.tool = !view.crop_tool;
        hover_text(i18n::tr(keys::crop_the_active_frame));
        if (button(&group, i18n::tr(keys::full_frame))) pass.crop.full_frame = true;
        hover_text(i18n::tr(keys::reset_the_crop_and_the_horizon));
        const std::string readout = crop_readout(pass.working.crop);
        group.place(ImGui::CalcTextSize(readout.c_str()).x);
        ImGui::AlignTextToFramePadding();
        // The readout is passed as an argument, not as the format, so a percent sign in the
        // translated text is printed as it is.
        ImGui::TextDisabled("%s", readout.c_str());
    });
}

// Dragging moves in steps of 0.05°; the wheel by a hundredth of the range.
void horizon_group(Pass& pass, kavelon_ui::UiContext& ui) {
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        const std::string title = text(keys::horizon);
        // ImGui puts a slider's label to its right, so the width to reserve is the slider, the
        // inner gap and the title together. It must be placed before the slider is submitted.
        group.place(ImGui::CalcItemWidth() + ImGui::GetStyle().ItemInnerSpacing.x +
                    ImGui::CalcTextSize(title.c_str()).x);
        float angle = pass.working.straighten;
        const std::string format = value_format(ImGui::GetID(title.c_str()), angle, 2, {}, "\u00B0");
        const float limit = kavelon_domain::STRAIGHTEN_MAX;
        bool changed = false;
        if (ImGui::SliderFloat(title.c_str(), &angle, -limit, limit, format.c_str())) {
            // Snaps to the nearest step: 1.23 / 0.05 is 24.6, which rounds to 25 and gives 1.25.
            angle = std::round(angle / HORIZON_STEP) * HORIZON_STEP;
            changed = true;
        }
        const auto item = kavelon_ui::wheel::WheelItem::last();
        // The wheel acts after the snapping, so its result is not rounded to the drag step. It is
        // asked on every pass, whether or not the slider moved.
        changed |= kavelon_ui::wheel::adjust(ui, item.id, item.hovered || item.dragged, angle, -limit, limit);
        // Leaving here keeps the recipe untouched and pass.changed as earlier controls set it.
        if (!changed) return;
        pass.working.set_straighten(angle);
        pass.changed = true;
    });
}

}  // namespace

void crop_section(Comparison& view, Pass& pass, kavelon_ui::UiContext& ui) {
    tool_group(view, pass, ui);
    horizon_group(pass, ui);
    // Assigned only when a chip was picked, so a pass without a click does not overwrite the
    // request.
    if (const auto picked = aspect_chips(view.crop_aspect)) pass.crop.aspect = picked;
    weak_label(i18n::tr(keys::the_frame_stays_put_the_photo_slides));
    // The guide's controls appear only while the crop is held to an aspect; they run in a row when
    // the panel is not vertical.
    if (view.crop_aspect != CropAspect::Free) draw_overlay_controls(view, ui, !pass.vertical);
}

}  // namespace kavelon_app::compare::panel
