// Stored rows following photos across moves, and the fingerprint index
// kept for the photos that have rows to follow them.

#include <variant>

#include "kavelon_app/app.hpp"
#include "kavelon_app/identity/adoption.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {

using kavelon_ui::log_buffer::Level;

constexpr std::string_view TARGET = "identity";

// Without a root proves_move answers false, so a gallery with no local folder gets no proved pairs
// from fingerprints.
std::optional<std::filesystem::path> local_root(const std::optional<kavelon_domain::PhotoSource>& source) {
    return source ? kavelon_domain::source::local_folder(*source) : std::nullopt;
}

}  // namespace

// Moves stored rows to the ids of the gallery now loaded: older ids are found by path text, the
// rest by fingerprint. Proved pairs are applied at once and uncertain ones handed to cloud_moves.
void KavelonApp::adopt_photo_keys(const std::unordered_set<PhotoId>& recipe_ids) {
    if (!gallery.gallery) return;
    const auto& items = gallery.gallery->items;
    auto remembered = backends.photo_keys ? backends.photo_keys->fingerprints()
                                          : std::expected<std::vector<PhotoFingerprint>, std::string>();
    const std::set<PhotoId> tagged = catalogue.tags.catalog().assigned_photos();
    // A fingerprint row comes only with a tag or a recipe, so these say
    // which old keys hold rows; a read that failed only puts a move off to
    // a later installation.
    std::vector<MovePair> legacy = identity::legacy_pairs(
        items, [&](const PhotoId& id) { return tagged.contains(id) || recipe_ids.contains(id); });
    // A missing store yields a default expected, which holds an empty list and counts as success,
    // so the store is tested separately. The legacy pairs need no fingerprints and are still
    // moved.
    if (!backends.photo_keys || !remembered) {
        rekey_where_stored(legacy);
        return;
    }
    identity::AdoptionInputs inputs{
        items, *remembered, local_root(gallery.source), &tagged, &recipe_ids, [&](const PhotoId& id) {
            // A frame with tags or an edit of its own does not take over the rows of an old id.
            return tagged.contains(id) || catalogue.edits.is_edited(id);
        }};
    identity::AdoptionPlan plan = identity::plan_adoption(inputs, std::move(legacy));
    apply_adoption(plan.pairs, recipe_ids);
    catalogue.cloud_moves.defer(plan.candidates);
}

// Rekeys the rows, then syncs the edited state of moved photos that had a recipe. A failed rekey
// ends it, because the rows then still sit under the old ids.
void KavelonApp::apply_adoption(std::span<const MovePair> pairs,
                                const std::unordered_set<PhotoId>& recipe_ids) {
    if (!rekey_where_stored(pairs) || pairs.empty() || recipe_ids.empty() || !gallery.gallery) return;
    for (const auto& [old_id, new_id] : pairs) {
        // The recipe ids date from before the move and hold the old id, while the gallery knows
        // the new one.
        if (!recipe_ids.contains(old_id)) continue;
        const auto at = gallery.item_index.find(*gallery.gallery, new_id);
        if (!at) continue;
        const auto& item = gallery.gallery->items[*at];
        if (!item.media_path) continue;
        catalogue.edits.sync_edited(new_id, *item.media_path, item.version);
    }
}

// Returns false only when the store refused the write. Having no pairs counts as success, and
// without a store the tag catalogue alone is rekeyed.
bool KavelonApp::rekey_where_stored(std::span<const MovePair> pairs) {
    if (pairs.empty()) return true;
    if (backends.photo_keys) {
        // The catalogue first: a refused write leaves both under the old
        // ids, and the next installation tries again.
        if (auto moved = backends.photo_keys->rekey(pairs); !moved) {
            kavelon_ui::log_buffer::record(Level::Warn, TARGET,
                                           "не удалось перенести подписи на новые id: " + moved.error());
            return false;
        }
    }
    catalogue.tags.rekey_photos(pairs);
    return true;
}

// Saves the fingerprints that plan_adoption later matches after a move. Photos outside the gallery
// or without a fingerprint are left out, and a failed write is only logged.
void KavelonApp::remember_photo_keys(std::span<const PhotoId> photos) {
    if (!backends.photo_keys || !gallery.gallery) return;
    std::vector<PhotoFingerprint> rows;
    for (const PhotoId& id : photos) {
        const auto at = gallery.item_index.find(*gallery.gallery, id);
        if (!at) continue;
        const auto& fingerprint = gallery.gallery->items[*at].fingerprint;
        if (fingerprint) rows.emplace_back(id, *fingerprint);
    }
    if (rows.empty()) return;
    if (auto kept = backends.photo_keys->remember(rows); !kept) {
        kavelon_ui::log_buffer::record(
            Level::Warn, TARGET, "не удалось запомнить опознавательные признаки кадра: " + kept.error());
    }
}

// Judges by the current state, so tags and edits must be changed before the call; a photo that
// still has either keeps its fingerprint.
void KavelonApp::forget_unused_photo_keys(std::span<const PhotoId> photos) {
    if (!backends.photo_keys) return;
    std::vector<PhotoId> unused;
    for (const PhotoId& id : photos) {
        if (catalogue.tags.catalog().tags_for(id).empty() && !catalogue.edits.is_edited(id))
            unused.push_back(id);
    }
    if (unused.empty()) return;
    if (auto gone = backends.photo_keys->forget(unused); !gone) {
        kavelon_ui::log_buffer::record(
            Level::Warn, TARGET, "не удалось очистить индекс опознавательных признаков: " + gone.error());
    }
}

void KavelonApp::tag_deleted(const kavelon_domain::TagId&) {
    windows.tag_window.retain_filter(catalogue.tags.catalog());
}

}  // namespace kavelon_app
