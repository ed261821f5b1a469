// The golden selection run: the similar series split into sets of two or
// four frames, loaded into the comparison one after another.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

i18n::Arg count(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

}  // namespace

// Each call steps to the next set and wraps round: golden_index holds the position to load next,
// taken modulo the number of sets, so with three sets the calls load 0, 1, 2, then 0 again.
void KavelonApp::run_golden_ratio() {
    if (!gallery.gallery) return;
    // The ordered list is stored before load_golden runs, because load_golden reads its size for
    // the total shown in the status.
    gallery.golden_selections =
        kavelon_domain::golden::order_selections(gallery.gallery->golden_selections(), gallery.golden_order);
    const auto& sets = gallery.golden_selections;
    if (sets.empty()) {
        gallery.golden_index = 0;
        chrome.status = i18n::Message(i18n::keys::golden_ratio_no_selections_from_similar_frames);
        return;
    }
    const std::size_t i = gallery.golden_index % sets.size();
    gallery.golden_index = i + 1;
    const kavelon_domain::GoldenSelection set = sets[i];
    load_golden(set, i);
}

// position counts from zero and is shown plus one, so position 0 of 5 sets reads as 1 of 5.
void KavelonApp::load_golden(const kavelon_domain::GoldenSelection& set, std::size_t position) {
    if (!gallery.gallery) return;
    selection.golden = true;
    const auto& items = gallery.gallery->items;
    selection.comparison.clear();
    for (const std::size_t index : set.indices) {
        // Indices past the end of the items are passed over.
        if (index < items.size()) (void)selection.comparison.add(items[index].id);
    }
    // With an empty set or a first index out of range, the active frame stays as it was.
    if (!set.indices.empty() && set.indices.front() < items.size()) selection.active = set.indices.front();
    chrome.status = i18n::Message(i18n::keys::golden_ratio_selection_arg0_of_arg1_frames,
                                    {{"arg0", count(position + 1)},
                                     {"arg1", count(gallery.golden_selections.size())},
                                     {"arg2", count(set.indices.size())},
                                     {"arg3", count(set.temperature)}});
}

}  // namespace kavelon_app
