/*
 * Draws the gallery as a scrolled column of headers and cell rows, handling just the bands in the
 * viewport. The offsets of all bands are computed first, then a wanted scroll position and the
 * full content height are set before the child window opens. Inside it the shown bands are drawn
 * at their offsets, and the outcome reports what was shown, clicked and scrolled.
 */
#include "kavelon_app/gallery/virtual_bands.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_app/gallery/colours.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::gallery_bands {

namespace {

constexpr float HEADER_HEIGHT = 30.0f;
constexpr float HEADER_FONT_SIZE = 13.0f;
constexpr float HEADER_INSET = 10.0f;

void draw_band(const GalleryBand& band, RowDrawer& rows) {
    if (band.kind == BandKind::CellRow) rows.draw_row(band);
    else band_header(band_title(band.kind, band.day), band.count);
}

// The wheel moves the area only while the pointer is over it.
std::optional<float> wanted_offset(const ScrollRequest& scroll, ImVec2 origin, ImVec2 size) {
    // An explicit target wins over the wheel and needs no pointer over the area.
    if (scroll.target) return scroll.target;
    const ImVec2 end(origin.x + size.x, origin.y + size.y);
    // The rows live in a child window, and without the flag hovering that child would not count as
    // hovering this window.
    const bool over = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseHoveringRect(origin, end);
    // A positive wheel scrolls up: from 500 a wheel of 60 gives 440, and the caller clamps the
    // result.
    if (over && scroll.wheel != 0.0f) return scroll.previous - scroll.wheel;
    return std::nullopt;
}

}  // namespace

void band_header(const std::string& title, std::size_t count) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(width, HEADER_HEIGHT));
    const ImVec2 max(min.x + width, min.y + HEADER_HEIGHT);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(min, max, theme::faint());
    list->AddLine(ImVec2(min.x, max.y - 0.5f), ImVec2(max.x, max.y - 0.5f), theme::outline(), 1.0f);
    // Capped first, so that the cast to a signed number cannot turn a huge count negative.
    const std::int64_t frames = static_cast<std::int64_t>(std::min<std::size_t>(count, INT64_MAX));
    const std::string text =
        title + "  \xc2\xb7  " + i18n::tr_format(i18n::keys::frames_count, {{"count", i18n::Arg::integer(frames)}});
    const float y = min.y + (HEADER_HEIGHT - HEADER_FONT_SIZE) / 2.0f;
    list->AddText(ImGui::GetFont(), HEADER_FONT_SIZE, ImVec2(min.x + HEADER_INSET, y), theme::strong_text(), text.c_str());
}

VirtualBandsOutcome virtual_bands(std::span<const GalleryBand> bands, const ScrollRequest& scroll, RowDrawer& rows) {
    const BandOffsets offsets = band_offsets(bands, ImGui::GetStyle().ItemSpacing.y);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size(std::max(1.0f, avail.x), std::max(1.0f, avail.y));
    if (const auto wanted = wanted_offset(scroll, origin, size)) {
        // ImGui leaves an axis alone when its value is negative, so the horizontal scroll stays as
        // it is.
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, clamp_scroll(*wanted, offsets.total, size.y)));
    }
    // Skipped bands submit no items, so ImGui has to be told the full height for the scrollbar to
    // span them.
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, offsets.total));
    VirtualBandsOutcome out;
    if (ImGui::BeginChild("kavelon_gallery_scroll", size, false,
                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        const float top = ImGui::GetScrollY();
        const float height = ImGui::GetWindowHeight();
        out.shown = bands_in_viewport(offsets.tops, top, top + height);
        for (std::size_t i = out.shown.first; i < out.shown.end; ++i) {
            // Placed by absolute offset, since the skipped bands have not moved the cursor.
            ImGui::SetCursorPos(ImVec2(0.0f, offsets.tops[i]));
            draw_band(bands[i], rows);
            if (bands[i].kind == BandKind::CellRow) out.cells_shown += bands[i].count;
        }
        out.bands_shown = out.shown.end - out.shown.first;
        // Last, so that every cell drawn above it takes the pointer first.
        ImGui::SetCursorPos(ImVec2(0.0f, 0.0f));
        const float width = std::max(1.0f, ImGui::GetWindowContentRegionMax().x);
        // Covers at least the viewport, so a click below a short list still counts as background.
        out.background_clicked = ImGui::InvisibleButton("gallery_background", ImVec2(width, std::max(offsets.total, height)));
        out.scroll_offset = clamp_scroll(top, offsets.total, height);
        out.page = page_measure(bands, offsets.tops, out.scroll_offset, height);
        out.page.down = clamp_scroll(out.page.down, offsets.total, height);
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
    return out;
}

}  // namespace kavelon_app::gallery_bands
