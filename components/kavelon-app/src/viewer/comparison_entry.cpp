// Entry into the comparison and the one-frame editor: which frames can be
// compared, and the refusals the user reads. The view itself opens once
// the application holds one.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

i18n::Arg count(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

}  // namespace

bool opens_comparison(const kavelon_domain::Selection& selection, const PhotoId& id) {
    return selection.size() >= kavelon_domain::MIN_COMPARISON && selection.contains(id);
}

std::vector<ComparisonEntry> KavelonApp::comparison_entries() {
    std::vector<ComparisonEntry> entries;
    for (const PhotoId& id : selection.comparison.ids()) {
        const kavelon_gallery::GalleryItem* item = item_of(id);
        if (item && item->media_path) entries.push_back({id, item->name, *item->media_path});
    }
    return entries;
}

void KavelonApp::start_comparison(kavelon_ui::UiContext&) {
    if (!gallery.gallery) return;
    if (comparison_entries().size() < kavelon_domain::MIN_COMPARISON) {
        chrome.status = i18n::tr_format(keys::comparison_needs_min_comparison_max_comparison_local,
                                        {{"MIN_COMPARISON", count(kavelon_domain::MIN_COMPARISON)},
                                         {"MAX_COMPARISON", count(kavelon_domain::MAX_COMPARISON)}});
    }
}

void KavelonApp::start_single_editor(kavelon_ui::UiContext&) {
    if (!photo_on_screen()) return;
    if (!gallery.gallery->items[*viewer.open_index].media_path) {
        chrome.status = std::string(i18n::tr(keys::editing_needs_the_frames_local_file));
    }
}

}  // namespace kavelon_app
