#include "kavelon_app/windows/floating_window.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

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

ImVec2 anchor_point(const kavelon_ui::ScreenRect& r, const Anchor& anchor) {
    return ImVec2(r.min.x + (r.max.x - r.min.x) * anchor.align.x + anchor.offset.x,
                  r.min.y + (r.max.y - r.min.y) * anchor.align.y + anchor.offset.y);
}

bool resizable(const WindowLook& look) { return (look.flags & ImGuiWindowFlags_NoResize) == 0; }

// Placed as it opens, and once more when its first frame has measured the
// contents; the user moves it after that.
void place(KavelonApp& app, ImGuiID window_id, const WindowLook& look) {
    const auto [entry, opening] = app.windows.shown.try_emplace(window_id);
    WindowsArea::Shown& shown = entry->second;
    if (opening) {
        const kavelon_ui::ScreenRect screen = content_rect();
        shown.centre = centre(app.windows.placement.remembered(window_id, screen).value_or(screen));
    }
    if (shown.frames++ >= 2) return;
    ImGui::SetNextWindowPos(shown.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The first size only where the user has not resized the window before,
    // in this run or the last.
    if (resizable(look) && (look.size.x > 0.0f || look.size.y > 0.0f)) {
        ImGui::SetNextWindowSize(look.size, ImGuiCond_FirstUseEver);
    }
}

ImGuiWindowFlags frame_flags(const WindowLook& look) {
    ImGuiWindowFlags flags = look.flags;
    if (look.kind == WindowKind::Anchored) flags |= ImGuiWindowFlags_NoMove;
    if (!resizable(look) && look.size.x <= 0.0f && look.size.y <= 0.0f) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    return flags;
}

}  // namespace

ImGuiID FloatingWindow::toolkit_id(std::string_view id) {
    const std::string tag = "###" + std::string(id);
    return ImHashStr(tag.c_str());  // the toolkit's own id for "title###id"
}

void FloatingWindow::draw(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    bool& open = open_flag(app);
    const WindowLook style = look();
    const ImGuiID window_id = toolkit_id(id());
    if (!open) {
        if (!style.placed_once_per_run) app.windows.shown.erase(window_id);
        while_closed(app);
        return;
    }
    before_drawing(app, ctx);
    if (style.kind == WindowKind::Placed) {
        place(app, window_id, style);
    } else {
        ImGui::SetNextWindowPos(anchor_point(content_rect(), style.anchor), ImGuiCond_Always, style.anchor.align);
    }
    if (!resizable(style) && (style.size.x > 0.0f || style.size.y > 0.0f)) {
        ImGui::SetNextWindowSize(style.size, ImGuiCond_Always);
    }
    const ImGuiWindowFlags flags = frame_flags(style);
    const bool fits_contents = (flags & ImGuiWindowFlags_AlwaysAutoResize) != 0;
    const kavelon_ui::ScreenRect screen = content_rect();
    if (style.max_size.x > 0.0f) {
        ImGui::SetNextWindowSizeConstraints(style.min_size, style.max_size);
    } else if (fits_contents) {
        // Never taller than the work area: the rest scrolls.
        ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, screen.max.y - screen.min.y));
    }
    if (take_focus(app)) ImGui::SetNextWindowFocus();
    const float opacity = style.fades ? kavelon_ui::inactive_window_opacity(window_id) : 1.0f;
    if (style.fades) kavelon_ui::push_faded_frame(opacity);
    const std::string label = title() + "###" + std::string(id());
    const bool visible = ImGui::Begin(label.c_str(), style.closable ? &open : nullptr, flags);
    if (fits_contents) {
        // A window that grew since it was placed moves up rather than run
        // off the bottom.
        const ImVec2 at = ImGui::GetWindowPos();
        const float bottom = at.y + ImGui::GetWindowSize().y;
        if (bottom > screen.max.y) {
            ImGui::SetWindowPos(ImVec2(at.x, std::max(screen.min.y, screen.max.y - ImGui::GetWindowSize().y)));
        }
    }
    if (visible) contents(app, ctx);
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::End();
    if (style.fades) ImGui::PopStyleColor(kavelon_ui::FADED_COLOUR_COUNT);
    if (style.kind == WindowKind::Placed) {
        app.windows.placement.remember(window_id, {pos, ImVec2(pos.x + size.x, pos.y + size.y)});
    }
    after_drawing(app, ctx);
}

}  // namespace kavelon_app
