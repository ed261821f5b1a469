/*
 * Decides how a gallery cell looks and gathers what the user did in it. The style, chips, caption
 * and thumbnail corners are worked out from the cell's input without drawing. The outcome half
 * joins the context menu's choices to the cell's own, then writes them with the frame's id into
 * the actions for the whole grid.
 */
#include <algorithm>
#include <fmt/format.h>

#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

constexpr Rgba WHITE{255, 255, 255, 255};

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

}  // namespace

// The first state that holds decides the frame: marked, picked, tag-marked, active, then plain.
// Marked and picked cells get no fill, so a series tint is hidden there; a tag-marked cell that is
// also active keeps its tag frame over the active fill.
CellStyle cell_style(const CellInput& in) {
    const FillRole series = in.series_color ? FillRole::SeriesTint : FillRole::None;
    if (in.is_marked) return {FrameRole::Marked, FillRole::None};
    if (in.is_picked) return {FrameRole::Selection, FillRole::None};
    if (in.is_tag_marked) return {FrameRole::TagMarked, in.is_active ? FillRole::Active : series};
    if (in.is_active) return {FrameRole::Active, FillRole::Active};
    return {FrameRole::Outline, series};
}

// Unlike the frame, the chips don't exclude each other: a cell both marked and picked shows both,
// in this order.
std::vector<MarkChip> cell_marks(const CellInput& in, bool small) {
    std::vector<MarkChip> chips;
    if (in.is_marked) chips.push_back({text(keys::to_trash_659), colours::MARKED, std::nullopt, std::nullopt});
    if (in.is_picked) chips.push_back({text(keys::to_comparison), WHITE, colours::IN_COMPARISON, std::nullopt});
    if (in.is_tag_marked) chips.push_back({text(keys::to_tag), WHITE, colours::TAG_MARKED, std::nullopt});
    if (in.is_edited) {
        chips.push_back({text(keys::edited), WHITE, colours::EDITED, text(keys::show_the_frame_without_edits_to_judge)});
    }
    if (in.is_exported) chips.push_back({text(keys::exported), WHITE, colours::EXPORTED, std::nullopt});
    if (in.series_color) chips.push_back({text(keys::series), WHITE, *in.series_color, std::nullopt});
    if (in.frame && in.frame->gps) {
        const auto& gps = *in.frame->gps;
        chips.push_back({fmt::format("{:.3f}, {:.3f}", gps.latitude, gps.longitude), std::nullopt, std::nullopt, std::nullopt});
    }
    // A small cell shows at most its first tag: 5 tags give 1, and none give 0.
    const std::size_t shown = small ? std::min<std::size_t>(1, in.frame_tags.size()) : in.frame_tags.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const Tag& tag = in.frame_tags[i];
        chips.push_back({tag.name.text(), colours::text_on(tag.color), colours::opaque(tag.color), std::nullopt});
    }
    return chips;
}

std::string caption(const kavelon_gallery::GalleryItem& frame) {
    return kavelon_settings::labels::format_timestamp(frame.taken_at.timestamp.seconds) + " \xc2\xb7 " +
           kavelon_settings::labels::date_source(frame.taken_at.source);
}

// Fits the turned picture into the cell, centred and with its proportions kept. A 400 by 300
// picture with one turn counts as 300 by 400; in a 200 by 200 cell the scale is min(0.667, 0.5) =
// 0.5, so it covers 150 by 200.
ThumbnailQuad thumbnail_quad(ImVec2 min, ImVec2 max, int width, int height, std::uint8_t quarter_turns) {
    const bool swapped = quarter_turns % 2 == 1;
    const float w = static_cast<float>(swapped ? height : width);
    const float h = static_cast<float>(swapped ? width : height);
    const float area_w = max.x - min.x;
    const float area_h = max.y - min.y;
    // A picture without a size would divide by zero; scale 0 puts all corners on the centre
    // instead.
    const float scale = (w <= 0.0f || h <= 0.0f) ? 0.0f : std::min(area_w / w, area_h / h);
    const ImVec2 half(w * scale / 2.0f, h * scale / 2.0f);
    const ImVec2 centre(min.x + area_w / 2.0f, min.y + area_h / 2.0f);
    const std::array<ImVec2, 4> texture{ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)};
    ThumbnailQuad quad;
    quad.corners = {ImVec2(centre.x - half.x, centre.y - half.y), ImVec2(centre.x + half.x, centre.y - half.y),
                    ImVec2(centre.x + half.x, centre.y + half.y), ImVec2(centre.x - half.x, centre.y + half.y)};
    // The corners stay and the texture turns clockwise: with one turn the top-left corner takes
    // entry 3, the texture's bottom-left. Adding 4 before subtracting keeps the unsigned index
    // from wrapping.
    for (std::size_t i = 0; i < 4; ++i) quad.uvs[i] = texture[(i + 4 - quarter_turns % 4) % 4];
    return quad;
}

// Flags add up, so a menu without a choice can't undo a click. For a tag, a new tag or a text to
// copy, the menu's value replaces the cell's.
void CellOutcome::merge(const CellMenu& menu) {
    pick = pick || menu.toggle_pick;
    open = open || menu.open;
    toggle_mark = toggle_mark || menu.toggle_mark;
    compare = compare || menu.compare;
    clear_selection = clear_selection || menu.clear_selection;
    if (menu.toggle_tag) toggle_tag = menu.toggle_tag;
    if (menu.new_tag) new_tag = menu.new_tag;
    if (menu.copy_text) copy_text = menu.copy_text;
}

// The actions are shared by the cells recorded into them. Ids and requests keep the last one
// written, while flags, once set, stay set.
void CellOutcome::record(const CellOutcome& o, const kavelon_gallery::GalleryItem& frame, GalleryActions& a) {
    if (o.pick) a.pick = frame.id;
    if (o.clicked) a.clicked = frame.id;
    if (o.toggle_mark) a.toggle_mark = frame.id;
    a.compare = a.compare || o.compare;
    a.clear_selection = a.clear_selection || o.clear_selection;
    a.range = a.range || o.range;
    a.additive = a.additive || o.additive;
    // Text and kind are set together, so the kind belongs to the text that is copied.
    if (o.copy_text) {
        a.copy_text = o.copy_text->text;
        a.copy_kind = o.copy_text->kind;
    }
    if (o.assign_tag) a.assign_tag = PhotoTag{frame.id, *o.assign_tag};
    if (o.toggle_tag) a.toggle_tags = PhotoTag{frame.id, *o.toggle_tag};
    if (o.new_tag) a.create_tag = CreateTagRequest{frame.id, o.new_tag->name, o.new_tag->color};
    if (o.open) a.open = frame.id;
}

}  // namespace kavelon_app
