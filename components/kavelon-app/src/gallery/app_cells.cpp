/*
 * Gathers what one gallery cell needs to draw itself from the gallery, selection, catalogue and
 * export state.
 */
#include "kavelon_app/gallery/app_cells.hpp"

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Needs an open gallery and an index within its items; neither is checked. The frame pointer
// refers to the gallery's own item, so the input must not be kept past a change of the gallery.
CellInput AppCells::cell_input(std::size_t index) {
    const auto& area = app_.gallery;
    const auto& item = area.gallery->items[index];
    const auto& selection = app_.selection;
    CellInput in;
    if (const auto colour = series_.find(index); colour != series_.end()) in.series_color = colour->second;
    in.frame = &item;
    in.frame_tags = app_.catalogue.tags.catalog().tags_for(item.id);
    in.all_tags = tags_;
    // A thumbnail or error that isn't there leaves its field unset; a frame without a rotation
    // gets 0 turns.
    if (const auto t = area.thumbnails.find(item.id); t != area.thumbnails.end()) in.thumbnail = t->second;
    if (const auto e = area.thumbnail_errors.find(item.id); e != area.thumbnail_errors.end()) in.failure = e->second;
    in.selection_count = selection.comparison.size();
    in.is_picked = selection.comparison.contains(item.id);
    in.is_active = selection.active == index;
    in.is_tag_marked = selection.checked_set.contains(item.id);
    in.is_marked = app_.catalogue.marks.is_marked(item.id);
    in.is_edited = app_.catalogue.edits.is_edited(item.id);
    in.is_exported = app_.exports.exported.contains(item.id);
    in.quarter_turns = app_.catalogue.edits.rotation(item.id).value_or(0);
    return in;
}

}  // namespace kavelon_app
