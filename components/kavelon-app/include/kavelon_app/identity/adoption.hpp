#pragma once
// Which stored rows follow which listed frame when a gallery is installed:
// a frame under a new id takes the rows of exactly one remembered photo with
// its fingerprint, and only when the move is proven (or, on the user's
// Disk, once the Disk confirms it). A copy never takes the rows of its
// original, and a match that is not unique takes nothing.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>
#include <vector>

#include "kavelon_app/backends/photo_key_backend.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_tags/cloud_moves.hpp"

namespace kavelon_app::identity {

using kavelon_domain::PhotoId;

// (key before keys named their source, id) of every item whose two differ
// and whose old key has rows to move, in gallery order. Every listed frame
// has such a key, so asking the catalogue to move them all would write a
// transaction of nothing at each installation.
[[nodiscard]] std::vector<MovePair> legacy_pairs(std::span<const kavelon_gallery::GalleryItem> items,
                                                 const std::function<bool(const PhotoId&)>& has_rows);

struct AdoptionInputs {
    std::span<const kavelon_gallery::GalleryItem> items;
    std::span<const PhotoFingerprint> remembered;             // by photo id
    std::optional<std::filesystem::path> local_root;          // of a local source only
    const std::set<PhotoId>* tagged = nullptr;                // photos with at least one tag
    const std::unordered_set<PhotoId>* recipe_ids = nullptr;  // stored recipe other than the identity
    // The listed frame has state of its own (a tag or an edited marker).
    std::function<bool(const PhotoId&)> has_own_state;
};

struct AdoptionPlan {
    std::vector<MovePair> pairs;                          // the legacy pairs, then proven moves
    std::vector<kavelon_tags::MoveCandidate> candidates;  // Disk moves to confirm
};

// `legacy` comes first in the plan's pairs and its old ids count as claimed.
[[nodiscard]] AdoptionPlan plan_adoption(const AdoptionInputs& inputs, std::vector<MovePair> legacy);

}  // namespace kavelon_app::identity
