// The Curves section: the four tone curves edited one channel at a time,
// with the levels of Light and tone beside them. The chosen channel stays in
// the toolkit's memory, so every frame and every compare view show it until
// the program ends.

#include <imgui_internal.h>

#include "compare/panel/pass.hpp"
#include "compare/panel/sliders.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_ui/curve.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::CurveChannel;

constexpr std::pair<CurveChannel, i18n::Key> CHANNELS[] = {{CurveChannel::Rgb, keys::all_channels_rgb},
                                                             {CurveChannel::Red, keys::red},
                                                             {CurveChannel::Green, keys::green},
                                                             {CurveChannel::Blue, keys::blue}};

// Kept by the window at the root of the panel, which outlives every view.
ImGuiStorage& channel_memory() { return ImGui::GetCurrentWindow()->RootWindow->StateStorage; }

ImGuiID channel_id() { return ImHashStr("curve_channel"); }

CurveChannel read_channel() {
    const int stored = channel_memory().GetInt(channel_id(), 0);
    return stored >= 0 && stored <= 3 ? static_cast<CurveChannel>(stored) : CurveChannel::Rgb;
}

}  // namespace

void curves_section(Pass& pass, kavelon_ui::UiContext& ui) {
    CurveChannel channel = read_channel();
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        for (const auto& [value, key] : CHANNELS) {
            if (choice(&group, i18n::tr(key), channel == value)) channel = value;
        }
    });
    channel_memory().SetInt(channel_id(), static_cast<int>(channel));

    kavelon_domain::ToneCurve curve = pass.working.curves.channel(channel);
    if (kavelon_ui::curve::curve_editor("curve", channel, curve)) {
        kavelon_domain::ToneCurves edited = pass.working.curves;
        edited.channel(channel) = curve;
        pass.working.curves = edited.normalized();
        pass.changed = true;
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    cell::control_group(pass.vertical, ui, [&](Group& group) {
        cell::adjustment_slider(ui, pass.working, pass.changed, cell::fields::BLACKS, &group);
        cell::adjustment_slider(ui, pass.working, pass.changed, cell::fields::WHITES, &group);
    });
    const std::string hint = text(keys::drag_the_points_to_shape_the_curve);
    ImGui::SetWindowFontScale(0.85f);
    widgets::wrapped(hint);
    ImGui::SetWindowFontScale(1.0f);
    widgets::wrapped(text(keys::double_left_click_on_the_curve_adds));
    if (button(nullptr, i18n::tr(keys::reset_curves))) pass.resets.curves = true;
    hover_text(hint);
}

}  // namespace kavelon_app::compare::panel
