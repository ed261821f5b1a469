#include "kavelon_app/windows/floating_window.hpp"

#include <imgui_internal.h>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

kavelon_ui::ScreenRect content_rect() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return {viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                      viewport->WorkPos.y + viewport->WorkSize.y)};
}

ImVec2 centre(const kavelon_ui::ScreenRect& r) {
    return ImVec2((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
}

}  // namespace

void FloatingWindow::draw(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    before(app, ctx);
    bool& open = open_flag(app);
    const std::string tag = "###" + std::string(id());
    const ImGuiID window_id = ImHashStr(tag.c_str());  // the toolkit's own id for "title###id"
    if (!open) {
        if (look().kind != WindowKind::PlacedOnce) app.windows.shown.erase(window_id);
        return;
    }
    const WindowLook style = look();
    const bool placed = style.kind != WindowKind::Anchored;
    // Placed as it opens, and once more when its first frame has measured
    // the contents; the user moves it after that.
    const auto [entry, opening] = app.windows.shown.try_emplace(window_id);
    WindowsArea::Shown& shown = entry->second;
    if (opening) {
        const kavelon_ui::ScreenRect screen = content_rect();
        const auto remembered = placed ? app.windows.placement.remembered(window_id, screen) : std::nullopt;
        shown.centre = centre(remembered.value_or(screen));
    }
    if (shown.frames++ < 2) {
        ImGui::SetNextWindowPos(shown.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        if (style.size.x > 0.0f || style.size.y > 0.0f) ImGui::SetNextWindowSize(style.size, ImGuiCond_Always);
    }
    if (style.max_size.x > 0.0f) ImGui::SetNextWindowSizeConstraints(style.min_size, style.max_size);
    const float opacity = style.fades ? kavelon_ui::inactive_window_opacity(window_id) : 1.0f;
    if (style.fades) kavelon_ui::push_faded_frame(opacity);
    const std::string label = title() + tag;
    if (ImGui::Begin(label.c_str(), style.closable ? &open : nullptr, style.flags)) contents(app, ctx);
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::End();
    if (style.fades) ImGui::PopStyleColor(kavelon_ui::FADED_COLOUR_COUNT);
    if (placed) app.windows.placement.remember(window_id, {pos, ImVec2(pos.x + size.x, pos.y + size.y)});
    after(app, ctx);
}

}  // namespace kavelon_app
