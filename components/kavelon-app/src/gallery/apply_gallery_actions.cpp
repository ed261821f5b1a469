// What the grid's cells asked for in one frame, applied after the grid in a
// fixed order: clicks, the comparison pick, deletion marks, tags, the
// comparison selection, the clipboard, comparing and opening.

#include <algorithm>
#include <set>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

// Actions carry ids, while the selection and viewer use indices. None comes back when there is no
// gallery or the frame isn't in it.
std::optional<std::size_t> index_of(KavelonApp& app, const PhotoId& id) {
    if (!app.gallery.gallery) return std::nullopt;
    return app.gallery.item_index.find(*app.gallery.gallery, id);
}

// Turns a gallery index into its place in the visible order: in 4, 7, 2, 9 the index 2 is at place
// 2 and the index 9 at place 3. A hidden frame has no place.
std::optional<std::size_t> position_in(const std::vector<std::size_t>& order, std::optional<std::size_t> index) {
    if (!index) return std::nullopt;
    const auto found = std::ranges::find(order, *index);
    if (found == order.end()) return std::nullopt;
    return static_cast<std::size_t>(found - order.begin());
}

// A Shift-click checks the run between the anchor and the clicked frame
// in visible order.
void check_range(KavelonApp& app, std::size_t clicked) {
    const std::vector<std::size_t> order = app.visible_indices();
    const auto j = position_in(order, clicked);
    if (!j) return;
    // An anchor that is unset or hidden falls back to the clicked frame, which is then checked
    // alone. With the order 4, 7, 2, 9, anchor 7 and a click on 9, the places are 1 and 3, and the
    // run is 7, 2, 9; clicking before the anchor works the same.
    const std::size_t l = position_in(order, app.selection.mark_anchor).value_or(*j);
    std::vector<PhotoId> run;
    for (std::size_t p = std::min(*j, l); p <= std::max(*j, l); ++p) run.push_back(app.gallery.gallery->items[order[p]].id);
    app.selection.check_only(run);
    // The anchor moves along, so the next Shift-click starts from this frame.
    app.selection.mark_anchor = clicked;
}

void apply_click(KavelonApp& app, const PhotoId& id, bool range, bool additive) {
    const auto index = index_of(app, id);
    app.selection.active = index;
    // Range goes before additive when both are set. A plain click empties the checked set and
    // leaves the frame only active.
    if (range) {
        if (index) check_range(app, *index);
        return;
    }
    if (additive) app.toggle_checked(id);
    else app.selection.check_only({});
    app.selection.mark_anchor = index;
}

// Several checked frames act together when the frame is one of them.
bool among_checked(const KavelonApp& app, const PhotoId& id) {
    return app.selection.checked.size() > 1 && app.selection.checked_set.contains(id);
}

// The checked frames come first, then the comparison, then the single frame. A drop on a frame
// outside both groups tags that frame alone, even while others are checked.
void apply_tag_drop(KavelonApp& app, const PhotoTag& drop) {
    const auto& comparison = app.selection.comparison;
    std::vector<PhotoId> targets;
    if (among_checked(app, drop.photo)) {
        const std::set<PhotoId> checked(app.selection.checked.begin(), app.selection.checked.end());
        targets = kavelon_tags::TagOperations::tag_target_ids(checked, comparison);
    } else if (comparison.size() > 1 && comparison.contains(drop.photo)) {
        targets.assign(comparison.ids().begin(), comparison.ids().end());
    } else {
        targets = {drop.photo};
    }
    // A refused write keeps its own text in the status line.
    if (!app.catalogue.tags.assign(targets, std::span(&drop.tag, 1))) return;
    const auto count = static_cast<std::int64_t>(targets.size());
    app.chrome.status = i18n::Message(keys::tag_assigned_arg0_frame_s, {{"arg0", i18n::Arg::integer(count)}});
}

void apply_open(KavelonApp& app, kavelon_ui::UiContext& ctx, const PhotoId& id) {
    const auto index = index_of(app, id);
    app.selection.active = index;
    // When the comparison is to open, the viewer's index is left alone.
    if (opens_comparison(app.selection.comparison, id)) {
        app.start_comparison(ctx);
        return;
    }
    app.viewer.open_index = index;
}

}  // namespace

// The pick comes before comparing and opening, so both see the selection as this frame's pick left
// it. Ids are looked up at each step because an action may refer to a frame that is no longer in
// the gallery.
void KavelonApp::apply_gallery_actions(kavelon_ui::UiContext& ctx, const GalleryActions& a) {
    if (a.clicked) apply_click(*this, *a.clicked, a.range, a.additive);
    if (a.pick) {
        selection.active = index_of(*this, *a.pick);
        toggle_selection(*a.pick);
    }
    if (a.toggle_mark) {
        // With several frames checked, marking one of them acts on the whole group; marking any
        // other frame leaves the group as it is.
        if (among_checked(*this, *a.toggle_mark)) catalogue.marks.toggle_reject_all(selection.checked);
        else catalogue.marks.toggle_reject(*a.toggle_mark);
    }
    if (a.assign_tag) apply_tag_drop(*this, *a.assign_tag);
    if (a.toggle_tags) catalogue.tags.toggle_tag_on(a.toggle_tags->photo, a.toggle_tags->tag);
    if (a.create_tag) catalogue.tags.create_tag_on_frame(a.create_tag->photo, a.create_tag->name, a.create_tag->color);
    // Clearing comes before comparing and opening, which would then find an empty comparison.
    if (a.clear_selection) {
        selection.comparison.clear();
        chrome.status = i18n::Message(keys::comparison_selection_reset);
    }
    if (a.copy_text) copy_clipboard_text(ctx, *a.copy_text, a.copy_kind);
    if (a.compare) start_comparison(ctx);
    if (a.open) apply_open(*this, ctx, *a.open);
}

}  // namespace kavelon_app
