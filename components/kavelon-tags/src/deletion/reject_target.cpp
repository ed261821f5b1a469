/*
 * Builds deletion targets for queued photo ids from the gallery's data, and records the state of a
 * target's file in a second step. The first step works in memory and leaves the snapshot empty;
 * the second reads the file, so it can run on a worker without the gallery.
 */
#include "kavelon_tags/reject_target.hpp"

#include <unordered_map>

namespace kavelon_tags {

namespace {

// The media address of a cloud frame names no local file.
bool names_local_file(const std::filesystem::path& path) { return !path.native().starts_with("yadisk://"); }

}  // namespace

std::vector<RejectTarget> reject_targets(std::span<const kavelon_domain::PhotoId> queued,
                                         const kavelon_gallery::Gallery& gallery) {
    std::unordered_map<kavelon_domain::PhotoId, const kavelon_gallery::GalleryItem*> first;
    first.reserve(queued.size());
    // The null entries name the wanted ids, so one pass over the gallery serves them all. When
    // several items share an id, the first one wins.
    for (const auto& id : queued) first.emplace(id, nullptr);
    for (const auto& item : gallery.items) {
        const auto wanted = first.find(item.id);
        if (wanted != first.end() && wanted->second == nullptr) wanted->second = &item;
    }
    std::vector<RejectTarget> out;
    out.reserve(queued.size());
    for (const auto& id : queued) {
        const auto* item = first.at(id);
        // An id the gallery does not hold gives no target, so the result can be shorter than
        // queued, but it keeps that order.
        if (item == nullptr) continue;
        out.push_back(
            RejectTarget{id, item->name, item->media_path, std::nullopt, item->version, item->size});
    }
    return out;
}

void capture_snapshot(RejectTarget& target) {
    // Cleared first, so a cloud frame, a missing path or a failed capture never leaves an older
    // snapshot behind.
    target.snapshot.reset();
    if (!target.path || !names_local_file(*target.path)) return;
    if (auto snapshot = kavelon_local::LocalFileSnapshot::capture(*target.path))
        target.snapshot = std::move(*snapshot);
}

}  // namespace kavelon_tags
