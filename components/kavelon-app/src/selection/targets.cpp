/*
 * Decides which photos an action applies to and keeps two kinds of selection, the bounded
 * comparison set and the checked list. Both work with photo ids, while the viewer and the active
 * frame are indices that are checked against the current listing before use.
 */
#include <cstdint>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

constexpr i18n::Key SELECTED_COUNT{76};
constexpr i18n::Key SELECTION_FULL{176};

i18n::Arg limit() { return i18n::Arg::integer(static_cast<std::int64_t>(kavelon_domain::MAX_COMPARISON)); }

// The id of a gallery index, or nothing for an index a new listing left
// behind.
std::optional<PhotoId> id_at(const std::optional<kavelon_gallery::Gallery>& gallery,
                             std::optional<std::size_t> index) {
    if (!gallery || !index || *index >= gallery->items.size()) return std::nullopt;
    return gallery->items[*index].id;
}

}  // namespace

void KavelonApp::toggle_selection(const PhotoId& id) {
    selection.golden = false;
    if (!selection.comparison.toggle(id)) {
        chrome.status = i18n::Message(SELECTION_FULL, {{"MAX_COMPARISON", limit()}});
        return;
    }
    const auto count = static_cast<std::int64_t>(selection.comparison.size());
    chrome.status =
        i18n::Message(SELECTED_COUNT, {{"arg0", i18n::Arg::integer(count)}, {"MAX_COMPARISON", limit()}});
}

// The first source that yields something wins: the frame open in the viewer, then the checked
// photos, then the active frame. With three photos checked and a fourth open, only the fourth is
// returned.
std::vector<PhotoId> KavelonApp::copy_target_ids() const {
    if (const auto shown = id_at(gallery.gallery, viewer.open_index)) return {*shown};
    if (!selection.checked.empty()) return selection.checked;
    if (const auto active = id_at(gallery.gallery, selection.active)) return {*active};
    return {};
}

void KavelonApp::select_all_visible() {
    if (!gallery.gallery) return;
    const auto& items = gallery.gallery->items;
    std::vector<PhotoId> ids;
    for (const std::size_t i : visible_indices()) {
        if (i < items.size()) ids.push_back(items[i].id);
    }
    selection.check_only(ids);
}

void SelectionArea::check_only(std::span<const PhotoId> ids) {
    checked.clear();
    checked_set.clear();
    for (const PhotoId& id : ids) {
        // The set rejects repeats and the list keeps first-seen order: a, b, a gives a, b. An
        // empty span leaves nothing checked.
        if (checked_set.insert(id).second) checked.push_back(id);
    }
}

}  // namespace kavelon_app
