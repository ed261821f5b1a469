/*
 * Gathers from a Comparison what one cell needs, including whether it is the active or the
 * reference frame. The key bindings and the tag catalogue are kept as pointers to the caller's
 * objects, so both must outlive the context.
 */
#include "kavelon_app/compare/view_rules.hpp"

namespace kavelon_app::compare {

CellContext cell_context(const Comparison& view, std::size_t frame, std::size_t rows,
                         const kavelon_tags::TagCatalog& catalog) {
    // A single entry fills the width; any other count uses two columns, which makes frames 0 and 1
    // the first row.
    const std::size_t columns = view.entries.size() == 1 ? 1 : 2;
    CellContext c;
    c.cell_index = frame;
    // A frame past the last entry keeps its default tags.
    if (frame < view.entries.size()) c.tags = catalog.tags_for(view.entries[frame].id);
    c.key_bindings = &view.keybindings;
    c.tag_catalog = &catalog;
    c.overlay = view.overlay;
    c.difference = view.difference;
    c.crop_aspect = view.crop_aspect;
    c.edit_side = view.edit_side;
    // A frame without a stored mark counts as 0.
    c.mark = frame < view.marks.size() ? view.marks[frame] : 0;
    c.is_active = view.active == frame;
    // Two rows put the first row's captions on the grid's top edge.
    c.caption_above = rows >= 2 && frame < columns;
    c.crop_tool = view.crop_tool;
    c.view_sync = view.view_sync();
    c.edit_sync = view.edit_sync();
    c.crop_sync = view.crop_sync();
    c.panel_shown = view.panel_shown;
    c.is_reference = view.reference == frame;
    c.show_exif = view.show_exif;
    c.show_histogram = view.show_histogram;
    c.before_after = view.before_after;
    c.can_undo = view.can_undo();
    c.can_redo = view.can_redo();
    c.single_editor = view.single_editor;
    return c;
}

}  // namespace kavelon_app::compare
