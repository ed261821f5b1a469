#include "kavelon_ui/frame_settle.hpp"

#include <imgui_internal.h>

namespace kavelon_ui {

namespace {

bool same(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// What the window's items took this frame, measured as the toolkit will
// measure it when it sizes the window and its scroll bars next frame.
ImVec2 drawn_extent(const ImGuiWindow& w, ImVec2 max_pos) {
    const ImVec2 start = w.DC.CursorStartPos;
    return ImVec2(w.ContentSizeExplicit.x != 0.0f ? w.ContentSizeExplicit.x : IM_FLOOR(max_pos.x - start.x),
                  w.ContentSizeExplicit.y != 0.0f ? w.ContentSizeExplicit.y : IM_FLOOR(max_pos.y - start.y));
}

// The next frame lays the window out from this frame's contents; the
// frame itself was laid out from the last one's.
bool contents_changed(const ImGuiWindow& w) {
    if (w.SkipItems) return false;  // nothing was laid out
    const ImVec2 ideal_max(ImMax(w.DC.CursorMaxPos.x, w.DC.IdealMaxPos.x),
                           ImMax(w.DC.CursorMaxPos.y, w.DC.IdealMaxPos.y));
    return !same(drawn_extent(w, w.DC.CursorMaxPos), w.ContentSize) ||
           !same(drawn_extent(w, ideal_max), w.ContentSizeIdeal);
}

// Measured unseen, shown the next frame. A child window wholly clipped
// away is hidden in every frame and waits for its parent to move.
bool being_measured(const ImGuiWindow& w) {
    const bool child = (w.Flags & ImGuiWindowFlags_ChildWindow) != 0;
    return w.HiddenFramesCannotSkipItems > 0 || (w.HiddenFramesCanSkipItems > 0 && !child);
}

}  // namespace

bool FrameSettle::changed() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    ++frame_;
    bool moved = false;
    if (g != nullptr) {
        for (const ImGuiWindow* w : g->Windows) {
            if (!w->Active) continue;
            const auto [at, added] = last_.try_emplace(w->ID, Shape{w->Pos, w->SizeFull, frame_});
            Shape& shape = at->second;
            if (added || !same(shape.pos, w->Pos) || !same(shape.size, w->SizeFull)) moved = true;
            shape = Shape{w->Pos, w->SizeFull, frame_};
            if (being_measured(*w) || contents_changed(*w)) moved = true;
        }
    }
    // A window that was not drawn comes back as a new one.
    std::erase_if(last_, [&](const auto& entry) { return entry.second.frame != frame_; });
    return moved;
}

bool FrameSettle::after_frame(bool only_settling) {
    if (!only_settling) run_ = 0;
    if (!changed()) {
        run_ = 0;
        return false;
    }
    if (run_ >= MAX_SETTLE_FRAMES) return false;
    ++run_;
    return true;
}

}  // namespace kavelon_ui
