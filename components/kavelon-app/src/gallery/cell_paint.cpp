// What a cell paints: the fitted thumbnail, the face of a frame that could
// not be decoded, and the wrapping line of marks.

#include <algorithm>

#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {
namespace keys = i18n::keys;
constexpr float FAILURE_FONT_SIZE = 10.0f;
const ImVec2 CHIP_PADDING(3.0f, 1.0f);
}  // namespace

void GalleryCell::paint_thumbnail(ImDrawList& list, ImVec2 min, ImVec2 max, const kavelon_ui::TextureHandle& texture,
                                  std::uint8_t quarter_turns) {
    const ThumbnailQuad q = thumbnail_quad(min, max, texture.width, texture.height, quarter_turns);
    list.AddImageQuad(texture.imgui_id(), q.corners[0], q.corners[1], q.corners[2], q.corners[3], q.uvs[0], q.uvs[1],
                      q.uvs[2], q.uvs[3], IM_COL32_WHITE);
}

void GalleryCell::paint_decode_failure(ImDrawList& list, ImVec2 min, ImVec2 max) {
    const char* text = i18n::tr(keys::the_frame_cannot_be_decoded).data();
    ImFont* font = ImGui::GetFont();
    const float wrap = std::max(1.0f, max.x - min.x);
    const ImVec2 size = font->CalcTextSizeA(FAILURE_FONT_SIZE, FLT_MAX, wrap, text);
    const ImVec2 at(min.x + (max.x - min.x - size.x) / 2.0f, min.y + (max.y - min.y - size.y) / 2.0f);
    list.AddText(font, FAILURE_FONT_SIZE, at, theme::error_text(), text, nullptr, wrap);
}

void GalleryCell::marks_line(const CellInput& input, bool small, float right) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 at = start;
    for (const MarkChip& chip : cell_marks(input, small)) {
        const ImVec2 text = ImGui::CalcTextSize(chip.text.c_str());
        const ImVec2 size(text.x + CHIP_PADDING.x * 2.0f, text.y + CHIP_PADDING.y * 2.0f);
        if (at.x > start.x && at.x + size.x > right) at = ImVec2(start.x, at.y + size.y + style.ItemSpacing.y);
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(size);
        const ImVec2 end(at.x + size.x, at.y + size.y);
        if (chip.background) list->AddRectFilled(at, end, packed(*chip.background), 2.0f);
        const ImU32 ink = chip.ink ? packed(*chip.ink) : theme::weak_text();
        list->AddText(ImVec2(at.x + CHIP_PADDING.x, at.y + CHIP_PADDING.y), ink, chip.text.c_str());
        if (chip.hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", chip.hover->c_str());
        at.x = end.x + style.ItemSpacing.x;
    }
}

}  // namespace kavelon_app
