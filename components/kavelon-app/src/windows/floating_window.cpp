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

ImVec2 extent(const kavelon_ui::ScreenRect& r) { return ImVec2(r.max.x - r.min.x, r.max.y - r.min.y); }

ImVec2 centre(const kavelon_ui::ScreenRect& r) {
    return ImVec2((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
}

ImVec2 anchor_point(const kavelon_ui::ScreenRect& r, const Anchor& anchor) {
    return ImVec2(r.min.x + (r.max.x - r.min.x) * anchor.align.x + anchor.offset.x,
                  r.min.y + (r.max.y - r.min.y) * anchor.align.y + anchor.offset.y);
}

bool resizable(const WindowLook& look) { return (look.flags & ImGuiWindowFlags_NoResize) == 0; }

// Frames in which a window is still placed: the first one measures its
// contents, the second shows it at its size.
constexpr int PLACING_FRAMES = 2;

// Placed as it opens, and once more when its first frame has measured the
// contents; the user moves it after that.
void place(WindowsArea::Shown& shown, bool opening, const WindowLook& look,
           const kavelon_ui::WindowPlacement& placement, ImGuiID window_id) {
    if (opening) {
        const kavelon_ui::ScreenRect screen = content_rect();
        shown.centre = centre(placement.remembered(window_id, screen).value_or(screen));
    }
    if (shown.frames >= PLACING_FRAMES) return;
    ImGui::SetNextWindowPos(shown.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The first size only where the user has not resized the window before,
    // in this run or the last.
    if (resizable(look) && (look.size.x > 0.0f || look.size.y > 0.0f)) {
        ImGui::SetNextWindowSize(look.size, ImGuiCond_FirstUseEver);
    }
}

// At its anchor; one that keeps its place stays where its anchor put it
// once its size was known, whatever its contents do later.
void anchor(WindowsArea::Shown& shown, const WindowLook& look) {
    if (look.keeps_place && shown.frames >= PLACING_FRAMES) {
        ImGui::SetNextWindowPos(shown.corner, ImGuiCond_Always);
        return;
    }
    ImGui::SetNextWindowPos(anchor_point(content_rect(), look.anchor), ImGuiCond_Always, look.anchor.align);
}

// The width the user left a resizable window at: this run's, the stored
// one, or the first width.
float user_width(ImGuiID window_id, const WindowLook& look) {
    if (const ImGuiWindow* known = ImGui::FindWindowByID(window_id)) return known->SizeFull.x;
    if (const ImGuiWindowSettings* stored = ImGui::FindWindowSettings(window_id);
        stored && stored->Size.x > 0) {
        return stored->Size.x;
    }
    return look.size.x;
}

ImGuiWindowFlags frame_flags(const WindowLook& look) {
    ImGuiWindowFlags flags = look.flags;
    if (look.kind == WindowKind::Anchored) flags |= ImGuiWindowFlags_NoMove;
    if (!resizable(look) && look.size.x <= 0.0f && look.size.y <= 0.0f) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    return flags;
}

// The narrowest frame that shows the whole title beside its buttons.
float title_width(const std::string& title, const WindowLook& look) {
    if (look.flags & ImGuiWindowFlags_NoTitleBar) return 0.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFontSize() + style.ItemInnerSpacing.x;
    const int buttons = (look.closable ? 1 : 0) + ((look.flags & ImGuiWindowFlags_NoCollapse) ? 0 : 1);
    return ImGui::CalcTextSize(title.c_str(), nullptr, true).x + style.FramePadding.x * 2.0f +
           button * static_cast<float>(buttons) + style.WindowBorderSize * 2.0f + 1.0f;
}

// Never narrower than its title, nor larger than the screen; a window that
// keeps its place never narrower than it has been.
void size_limits(const WindowLook& look, const std::string& title, const WindowsArea::Shown& shown) {
    const ImVec2 screen = extent(content_rect());
    ImVec2 min(std::max({look.min_size.x, title_width(title, look), look.keeps_place ? shown.width : 0.0f}),
               look.min_size.y);
    ImVec2 max = look.max_size.x > 0.0f ? look.max_size : ImVec2(FLT_MAX, FLT_MAX);
    max = ImVec2(std::min(max.x, screen.x), std::min(max.y, screen.y));
    min = ImVec2(std::min(min.x, max.x), std::min(min.y, max.y));
    ImGui::SetNextWindowSizeConstraints(min, max);
}

// Back onto the screen where the last frame left it past an edge (the size
// limits keep it no larger than the screen). Done before the toolkit lays
// the window out, so that this frame's clipping and wrapping follow it.
void keep_on_screen(ImGuiID window_id) {
    const ImGuiWindow* known = ImGui::FindWindowByID(window_id);
    if (known == nullptr) return;
    const kavelon_ui::ScreenRect last{
        known->Pos, ImVec2(known->Pos.x + known->SizeFull.x, known->Pos.y + known->SizeFull.y)};
    const kavelon_ui::ScreenRect fitted = kavelon_ui::fitted_inside(last, content_rect());
    if (fitted.min.x != last.min.x || fitted.min.y != last.min.y)
        ImGui::SetNextWindowPos(fitted.min, ImGuiCond_Always);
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
    // An anchored window is not one of the shown ones unless it keeps its
    // place: it starts afresh every frame.
    WindowsArea::Shown anchored;
    bool opening = true;
    WindowsArea::Shown* tracked = &anchored;
    if (style.kind == WindowKind::Placed || style.keeps_place) {
        const auto emplaced = app.windows.shown.try_emplace(window_id);
        tracked = &emplaced.first->second;
        opening = emplaced.second;
    }
    WindowsArea::Shown& shown = *tracked;
    if (style.kind == WindowKind::Placed) {
        place(shown, opening, style, app.windows.placement, window_id);
    } else {
        anchor(shown, style);
    }
    if (shown.frames >= PLACING_FRAMES) keep_on_screen(window_id);
    if (!resizable(style) && (style.size.x > 0.0f || style.size.y > 0.0f)) {
        ImGui::SetNextWindowSize(style.size, ImGuiCond_Always);
    } else if (style.fits_height && resizable(style)) {
        ImGui::SetNextWindowSize(ImVec2(user_width(window_id, style), 0.0f), ImGuiCond_Always);
    }
    const std::string name = title();
    size_limits(style, name, shown);
    if (take_focus(app)) ImGui::SetNextWindowFocus();
    const float opacity = style.fades ? kavelon_ui::inactive_window_opacity(window_id) : 1.0f;
    if (style.fades) kavelon_ui::push_faded_frame(opacity);
    const std::string label = name + "###" + std::string(id());
    const bool visible = ImGui::Begin(label.c_str(), style.closable ? &open : nullptr, frame_flags(style));
    if (visible) contents(app, ctx);
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::End();
    if (style.fades) ImGui::PopStyleColor(kavelon_ui::FADED_COLOUR_COUNT);
    if (shown.frames < PLACING_FRAMES) shown.corner = pos;
    shown.width = std::max(shown.width, size.x);
    ++shown.frames;
    if (style.kind == WindowKind::Placed) {
        app.windows.placement.remember(window_id, {pos, ImVec2(pos.x + size.x, pos.y + size.y)});
    }
    after_drawing(app, ctx);
}

}  // namespace kavelon_app
