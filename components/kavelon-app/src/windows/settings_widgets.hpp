#pragma once
// The rows of the settings window's grids: a bold caption and a control.

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::settings_widgets {

template <class E>
struct Option {
    E value;
    std::string label;
};

// A drop-down of `options`; true when another one was chosen.
template <class E>
bool choice(const char* id, E& value, const std::vector<Option<E>>& options) {
    std::string current;
    for (const auto& o : options) {
        if (o.value == value) current = o.label;
    }
    bool changed = false;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo(id, current.c_str())) {
        for (const auto& o : options) {
            if (ImGui::Selectable(o.label.c_str(), o.value == value) && o.value != value) {
                value = o.value;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Captions as wide as the widest, controls take the rest.
bool begin_grid(const char* id);
// A new row: its caption, then the cell of its control.
void caption(i18n::Key key);
// "<word> (<pixels> px)".
std::string with_pixels(i18n::Key key, int pixels);
// A checkbox whose label wraps within the control's cell; the label takes
// clicks as the box does.
bool wrapped_checkbox(const std::string& label, bool& value);
// A number dragged or typed within min..max, also stepped by the wheel.
bool number_field(kavelon_ui::UiContext& ctx, const char* id, std::uint32_t& value, std::uint32_t min,
                  std::uint32_t max, float speed);

}  // namespace kavelon_app::settings_widgets
