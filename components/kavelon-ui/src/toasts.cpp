/*
 * Shows short banners at the top centre of the main viewport and acts on clicks. push stores an
 * entry with the current input time; ui, meant to run once per frame, drops expired entries, draws
 * the rest in order of arrival and then handles at most one click. A click opens the payload as a
 * link or passes the action to the folder opener, and then removes the banner.
 */
#include "kavelon_ui/toasts.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kavelon_i18n/i18n.hpp"
#include "text_keys.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_ui {

namespace {

ImU32 colour(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

constexpr float ROUNDING = 6.0f;
const ImVec2 PADDING{12.0f, 8.0f};
constexpr float GAP = 4.0f;
// Not the theme's text colour: the light theme's is near-black.
constexpr Rgb TEXT{240, 240, 240};

}  // namespace

ToastColors toast_colors(ToastKind kind) {
    switch (kind) {
        case ToastKind::Warning: return {{84, 60, 18}, {226, 176, 63}};
        case ToastKind::Success: return {{24, 82, 46}, {96, 204, 132}};
        case ToastKind::Error: return {{122, 34, 34}, {236, 120, 120}};
        case ToastKind::Hint: return {{48, 48, 52}, {138, 138, 146}};
    }
    return {{48, 48, 52}, {138, 138, 146}};
}

void Toasts::push(UiContext& ctx, i18n::Message text, ToastKind kind, std::optional<std::string> action,
                  std::optional<std::string> payload, bool sticky) {
    // Stamped with the same clock that ui compares against. A sticky entry is passed over by the
    // expiry there.
    entries_.push_back(Entry{std::move(text), std::move(action), std::move(payload), ctx.input_time(), sticky, kind});
    // Without input no frame would come to take the banner away.
    if (!sticky) ctx.repainter()->request_repaint_after(std::chrono::duration<double>(TOAST_LIFETIME_SECONDS));
}

void Toasts::hint(UiContext& ctx, i18n::Message text) {
    push(ctx, std::move(text), ToastKind::Hint, std::nullopt, std::nullopt, false);
}

void Toasts::ui(UiContext& ctx, const FolderOpener& opener, float bars_bottom) {
    if (entries_.empty()) return;
    const double now = ctx.input_time();
    // An entry goes once its age reaches the lifetime exactly, so the repaint requested in push
    // for that moment can already remove it.
    std::erase_if(entries_, [now](const Entry& e) { return !e.sticky && !(now - e.time < TOAST_LIFETIME_SECONDS); });
    if (entries_.empty()) return;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // y grows downwards, so the larger value keeps the banners below both the fixed offset and the
    // bars.
    const float top = std::max(viewport->Pos.y + TOAST_TOP, bars_bottom + GAP);
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, top), ImGuiCond_Always,
                            ImVec2(0.5f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoNav;
    // The click is only noted here, because erasing inside the loop would shift the entries still
    // to be drawn.
    std::optional<std::size_t> clicked;
    if (ImGui::Begin("kavelon_toasts", nullptr, flags)) {
        // Done in every frame, so that a window raised in the meantime does not cover the banners.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImDrawList* draw = ImGui::GetWindowDrawList();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            const std::string said = e.text.str();
            const ToastColors colours = toast_colors(e.kind);
            const ImVec2 text_size = ImGui::CalcTextSize(said.c_str());
            const ImVec2 size(text_size.x + PADDING.x * 2.0f, text_size.y + PADDING.y * 2.0f);
            // Must be read before the button or Dummy moves the cursor, as the box is painted at
            // this spot afterwards.
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            // A payload is enough by itself, while an action also needs an opener to go to.
            const bool clickable = e.payload.has_value() || (e.action.has_value() && opener);
            // The buttons all share the label "toast", so the index is what keeps their ids apart.
            ImGui::PushID(static_cast<int>(i));
            if (clickable) {
                if (ImGui::InvisibleButton("toast", size)) clicked = i;
                if (ImGui::IsItemHovered()) {
                    const auto key = e.payload ? text_keys::DOWNLOAD : text_keys::OPEN_FOLDER_HOVER;
                    const std::string hover(i18n::tr(i18n::Key{key}));
                    kavelon_ui::tooltip(hover);
                }
            } else {
                // Takes up the same room as the button would, so the auto-sized window and the
                // next banner's position come out alike.
                ImGui::Dummy(size);
            }
            ImGui::PopID();
            const ImVec2 end(pos.x + size.x, pos.y + size.y);
            // The draw list paints in order: the fill has to come before the outline and the text.
            draw->AddRectFilled(pos, end, colour(colours.fill), ROUNDING);
            draw->AddRect(pos, end, colour(colours.outline), ROUNDING, 0, 1.0f);
            draw->AddText(ImVec2(pos.x + PADDING.x, pos.y + PADDING.y), colour(TEXT),
                          said.c_str(), said.c_str() + said.size());
            ImGui::Dummy(ImVec2(0.0f, GAP));
        }
    }
    ImGui::End();
    // Matches the two PushStyleVar calls above. They were needed so that PADDING and GAP alone set
    // the spacing.
    ImGui::PopStyleVar(2);

    if (!clicked) return;
    const Entry& e = entries_[*clicked];
    // A payload wins over an action if an entry has both. The entry is erased last, because the
    // calls use strings stored in it.
    if (e.payload) {
        ctx.open_url(*e.payload, true);
    } else if (e.action && opener) {
        opener(*e.action);
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*clicked));
}

}  // namespace kavelon_ui
