// What a cell paints: the fitted thumbnail, the face of a frame that could
// not be decoded, and the wrapping line of marks.

#include <algorithm>
#include <vector>

#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app {

namespace {
namespace keys = i18n::keys;
constexpr float FAILURE_FONT_SIZE = 10.0f;
const ImVec2 CHIP_PADDING(3.0f, 1.0f);
}  // namespace

void GalleryCell::paint_thumbnail(ImDrawList& list, ImVec2 min, ImVec2 max, const kavelon_ui::TextureHandle& texture,
                                  std::uint8_t quarter_turns) {
    // The turn is settled in the corners and texture coordinates, so the image is drawn once as a
    // free quad and needs no rotated texture.
    const ThumbnailQuad q = thumbnail_quad(min, max, texture.width, texture.height, quarter_turns);
    list.AddImageQuad(texture.imgui_id(), q.corners[0], q.corners[1], q.corners[2], q.corners[3], q.uvs[0], q.uvs[1],
                      q.uvs[2], q.uvs[3], IM_COL32_WHITE);
}

void GalleryCell::paint_decode_failure(ImDrawList& list, ImVec2 min, ImVec2 max) {
    const char* text = i18n::tr(keys::the_frame_cannot_be_decoded).data();
    ImFont* font = ImGui::GetFont();
    // ImGui takes a wrap width of 0 as no wrapping at all, so a very narrow cell still gets at
    // least 1.
    const float wrap = std::max(1.0f, max.x - min.x);
    const ImVec2 size = font->CalcTextSizeA(FAILURE_FONT_SIZE, FLT_MAX, wrap, text);
    // Half of the leftover space goes on each side; text taller than the area sticks out equally
    // above and below.
    const ImVec2 at(min.x + (max.x - min.x - size.x) / 2.0f, min.y + (max.y - min.y - size.y) / 2.0f);
    list.AddText(font, FAILURE_FONT_SIZE, at, theme::error_text(), text, nullptr, wrap);
}

namespace {

// Where each chip of the wrapping line goes, from the line's start.
struct ChipPlace {
    ImVec2 at;
    ImVec2 size;
};

// Flows the chips from left to right. With width 100, spacing 8 and three chips 40 wide, the first
// two start at 0 and 48; the third would run from 96 to 136, so it starts a new line at 0. Both
// marks_height and marks_line use this, so measured and painted lines agree when given the same
// width.
std::vector<ChipPlace> place_chips(const std::vector<MarkChip>& chips, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<ChipPlace> places;
    places.reserve(chips.size());
    ImVec2 at(0.0f, 0.0f);
    for (const MarkChip& chip : chips) {
        const ImVec2 text = ImGui::CalcTextSize(chip.text.c_str());
        const ImVec2 size(text.x + CHIP_PADDING.x * 2.0f, text.y + CHIP_PADDING.y * 2.0f);
        // The test for at.x keeps a chip wider than the whole line at the line's start instead of
        // leaving an empty line above it.
        if (at.x > 0.0f && at.x + size.x > width) at = ImVec2(0.0f, at.y + size.y + style.ItemSpacing.y);
        places.push_back({at, size});
        at.x += size.x + style.ItemSpacing.x;
    }
    return places;
}

}  // namespace

float GalleryCell::marks_height(const CellInput& input, bool small, float width) {
    // The last chip is on the lowest line, so its bottom edge is the height of them all.
    const std::vector<ChipPlace> places = place_chips(cell_marks(input, small), width);
    return places.empty() ? 0.0f : places.back().at.y + places.back().size.y;
}

void GalleryCell::marks_line(const CellInput& input, bool small, float right, float bottom) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const std::vector<MarkChip> chips = cell_marks(input, small);
    const std::vector<ChipPlace> places = place_chips(chips, right - start.x);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const MarkChip& chip = chips[i];
        const ImVec2 at(start.x + places[i].at.x, start.y + places[i].at.y);
        const ImVec2 end(at.x + places[i].size.x, at.y + places[i].size.y);
        // Lines that would not fit in the cell are left out, not cut.
        if (end.y > bottom && i > 0) break;
        ImGui::SetCursorScreenPos(at);
        // The chip is painted straight into the draw list; this empty item gives the hover test
        // below something to refer to.
        ImGui::Dummy(places[i].size);
        if (chip.background) list->AddRectFilled(at, end, packed(*chip.background), 2.0f);
        const ImU32 ink = chip.ink ? packed(*chip.ink) : theme::weak_text();
        list->AddText(ImVec2(at.x + CHIP_PADDING.x, at.y + CHIP_PADDING.y), ink, chip.text.c_str());
        if (chip.hover && ImGui::IsItemHovered()) kavelon_ui::tooltip(*chip.hover);
    }
    if (chips.empty()) return;
    const float height = places.back().at.y + places.back().size.y;
    ImGui::SetCursorScreenPos(start);
    // Reserves the lines as one item from the start, whatever chip the cursor stopped at. Chips 44
    // high with room for 30 reserve 30, so what follows is not pushed down by chips left out.
    ImGui::Dummy(ImVec2(0.0f, std::min(height, std::max(0.0f, bottom - start.y))));
}

}  // namespace kavelon_app
