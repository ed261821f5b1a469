// The viewer's window: fixed over the whole content area, black and nearly
// opaque, with the top bar, the image area and the hint line.

#include <imgui.h>

#include <algorithm>

#include "kavelon_app/gallery/colours.hpp"

#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/colour.hpp"
#include "viewer/lightbox.hpp"

namespace kavelon_app::viewer {

namespace {

constexpr ImGuiWindowFlags WINDOW_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                          ImGuiWindowFlags_NoSavedSettings;

void hint_line(float zoom) {
    const std::string hint = hint_text(zoom);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // A wrap position of 0 wraps at the window's content edge.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(hint.c_str(), hint.c_str() + hint.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The bars around the photo lie on the theme's panel colour, so their text
// reads in either theme while the photo keeps its black backdrop.
template <class Draw>
void on_theme_band(Draw&& draw) {
    // The band's height is known only once its content is drawn, yet its fill must lie behind. The
    // content goes to channel 1, the fill to channel 0, and the merge puts 0 first. The callback
    // must not split this list's channels itself, as ImGui does not allow nested splits.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float top = ImGui::GetCursorScreenPos().y;
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    draw();
    list->ChannelsSetCurrent(0);
    const ImVec2 window = ImGui::GetWindowPos();
    // The band ends at the bottom of the last item drawn, so the callback should finish with its
    // lowest one.
    const float bottom = std::max(top, ImGui::GetItemRectMax().y);
    list->AddRectFilled(ImVec2(window.x, top), ImVec2(window.x + ImGui::GetWindowWidth(), bottom), theme::panel());
    list->ChannelsMerge();
}

}  // namespace

std::string hint_text(float zoom) {
    // Shown as a whole percentage: a zoom of 1.25 reads 125.
    return i18n::tr_format(i18n::keys::wheel_browse_shift_wheel_or_drag_zoom,
                           {{"zoom", i18n::Arg::decimal(zoom * 100.0, 0)}});
}

float hint_reserve(const std::string& hint, float width) {
    const float lines = ImGui::CalcTextSize(hint.c_str(), hint.c_str() + hint.size(), false, width).y;
    // HINT_RESERVE already covers one line, so only further lines add height: at a line height of
    // 14, two lines take HINT_RESERVE + 14.
    return std::max(HINT_RESERVE, lines + HINT_RESERVE - ImGui::GetTextLineHeight());
}

void draw_lightbox(KavelonApp& app, kavelon_ui::UiContext& ctx, const Rect& content, const LightboxFrame& frame,
                   ViewState& view, LightboxRequests& requests) {
    const ImVec2 size(content.width(), content.height());
    ImGui::SetNextWindowPos(ImVec2(content.min.x, content.min.y));
    ImGui::SetNextWindowSize(size);
    ImGui::SetNextWindowSizeConstraints(size, size);
    // Begin reads these styles, and they are popped right after it so that popups and tooltips
    // opened inside keep the normal look.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kavelon_ui::premultiplied(0, 0, 0, 238));
    const std::string title(i18n::tr(i18n::keys::frame_viewer));
    const bool shown = ImGui::Begin(title.c_str(), nullptr, WINDOW_FLAGS);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (shown) {
        on_theme_band([&] {
            lightbox_top_bar(app, ctx, frame, requests);
            ImGui::Separator();
        });
        lightbox_image_area(app, ctx, frame, view, requests);
        // Comes after the image area, so the hint shows the zoom this frame's input has just set.
        on_theme_band([&] { hint_line(view.zoom); });
    }
    // ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
}

}  // namespace kavelon_app::viewer
