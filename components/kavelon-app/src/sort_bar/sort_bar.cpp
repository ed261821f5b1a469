// The sort and search bar: the row drawn, what it asked for applied in the
// row's order, then the comparison, the active frame's repair and the
// status line under the row.

#include <imgui.h>

#include <algorithm>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "sort_bar/sort_bar.hpp"

namespace kavelon_app {

namespace {

using kavelon_domain::SortDirection;

// The active index is checked against the item count, as it may point past the end of the gallery
// now loaded. There is no hint either when the frame's dimensions are not known.
std::optional<std::string> geometry_hint(const KavelonApp& app) {
    const auto& shown = app.gallery.gallery;
    const auto active = app.selection.active;
    if (!shown || !active || *active >= shown->items.size()) return std::nullopt;
    const auto& size = shown->items[*active].dimensions;
    if (!size) return std::nullopt;
    return kavelon_settings::labels::frame_geometry_hint(size->first, size->second);
}

void resort(KavelonApp& app) {
    app.apply_sort();
    app.persist_gallery_view();
}

// An empty threshold switches the grouping off. The value is kept in the gallery area even when no
// gallery is loaded, and a loaded one gets its own copy, which has to be set before the
// recomputation that uses it.
void set_similarity(KavelonApp& app, std::optional<std::uint32_t> threshold) {
    auto& area = app.gallery;
    area.similarity = threshold;
    if (area.gallery) {
        area.gallery->similarity_threshold = threshold;
        area.gallery->recompute_similarity();
    }
    app.persist_similarity();
}

// The choices that keep the set of visible frames as it is.
void apply_order(KavelonApp& app, const sort_row::Requests& r) {
    auto& area = app.gallery;
    if (r.sort_key) {
        area.sort.key = *r.sort_key;
        resort(app);
    }
    // Unlike the sort key, the orientation is compared with the current value first, so an
    // unchanged choice writes nothing.
    if (r.orientation && *r.orientation != area.ui.orientation) {
        area.ui.orientation = *r.orientation;
        app.persist_gallery_ui();
    }
    if (r.flip_direction) {
        const bool ascending = area.sort.direction == SortDirection::Ascending;
        area.sort.direction = ascending ? SortDirection::Descending : SortDirection::Ascending;
        resort(app);
    }
    // The outer test asks whether the box was clicked, the inner value which state is wanted.
    // Switching on starts from the default distance, not from the threshold used before.
    if (r.similar) set_similarity(app, *r.similar ? std::optional(kavelon_settings::SIMILARITY_DEFAULT_DISTANCE) : std::nullopt);
    if (r.flip_day_grouping) {
        area.ui.group_by_day = !area.ui.group_by_day;
        app.persist_gallery_ui();
    }
}

}  // namespace

// Returns true when the set of visible frames may have changed, which tells sort_bar to check the
// active frame. Sorting, orientation, similarity and an emptied comparison do not count as such a
// change.
bool sort_row::apply(KavelonApp& app, const Requests& r) {
    apply_order(app, r);
    auto& area = app.gallery;
    bool changed = false;
    if (r.search) {
        area.search = *r.search;
        changed = true;
    }
    // apply_period_choice is called even when changed is already true, as |= does not
    // short-circuit.
    changed |= app.apply_period_choice(r.period);
    // Comes after the typed search and the period choice, so a reset in the same frame wins over
    // both. The settings are written only if there was a period to clear.
    if (r.reset_search) {
        area.search = {};
        if (area.ui.period) {
            area.ui.period.reset();
            app.persist_gallery_ui();
        }
        changed = true;
    }
    if (r.threshold) set_similarity(app, *r.threshold);
    if (r.reset_tag_filter) {
        app.windows.tag_window.selected.clear();
        changed = true;
    }
    if (r.reset_selection) {
        // The golden mark is cleared together with the frames under comparison.
        app.selection.comparison.clear();
        app.selection.golden = false;
        app.chrome.status = i18n::Message(
            i18n::keys::selected_0_max_comparison,
            {{"MAX_COMPARISON", i18n::Arg::integer(static_cast<std::int64_t>(kavelon_domain::MAX_COMPARISON))}});
    }
    return changed;
}

// Keeps the active frame while it is visible, else takes the first visible one. With 2, 5 and 9
// visible, an active 5 stays and an active 7 becomes 2; with nothing visible there is no active
// frame.
void sort_row::repair_active(KavelonApp& app) {
    const std::vector<std::size_t> order = app.visible_indices();
    auto& active = app.selection.active;
    if (active && std::find(order.begin(), order.end(), *active) != order.end()) return;
    active = order.empty() ? std::nullopt : std::optional(order.front());
}

// The bar folds away with the other panels in full screen.
void KavelonApp::sort_panel(kavelon_ui::UiContext& ctx) {
    if (gallery.ui.fullscreen) return;
    ImGui::PushID("kavelon_sort_bar");
    sort_bar(ctx);
    ImGui::PopID();
    ImGui::Separator();
    // Read right after the separator, whose lower edge is the end of the bar. The maximum keeps a
    // lower edge already recorded by another bar.
    chrome.bars_bottom = std::max(chrome.bars_bottom, ImGui::GetItemRectMax().y);
}

// Draws the whole row before applying the collected requests, so a click on one item does not
// alter the items after it in the same frame. The counters are taken once and shared by the search
// and selection parts.
void KavelonApp::sort_bar(kavelon_ui::UiContext& ctx) {
    const std::optional<std::string> hint = geometry_hint(*this);
    sort_row::RowFlow flow;
    sort_row::Requests requests;
    sort_row::draw_order_items(*this, hint, flow, requests);
    const sort_row::Counters counters = sort_row::counters(*this);
    sort_row::draw_search_items(*this, ctx, counters, flow, requests);
    sort_row::draw_selection_items(*this, counters, flow, requests);
    const bool order_changed = sort_row::apply(*this, requests);
    // Runs after apply, so the comparison starts from the state the requests have left.
    if (requests.compare) start_comparison(ctx);
    if (order_changed) sort_row::repair_active(*this);
    // A small gap between the row and the status line.
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    // An empty line keeps its height, so the grid below does not jump.
    if (chrome.status.empty()) {
        ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
    } else {
        ImGui::TextDisabled("%s", chrome.status.str().c_str());
    }
}

}  // namespace kavelon_app
