#include "kavelon_desktop/desktop_deletion.hpp"

namespace kavelon_desktop {

namespace {

using kavelon_tags::TrashFailure;
using kavelon_tags::TrashOutcome;

TrashOutcome refused(TrashFailure::Case c) { return TrashOutcome::failed(TrashFailure(c)); }

}  // namespace

bool inside_root(const std::filesystem::path& file, const std::filesystem::path& root) {
    auto f = file.begin();
    for (const auto& part : root) {
        // "/photos/" ends in an empty component.
        if (part.empty()) continue;
        if (f == file.end() || *f != part) return false;
        ++f;
    }
    return f != file.end();
}

TrashOutcome guard_local_deletion(const kavelon_tags::RejectTarget& target,
                                  const std::optional<std::filesystem::path>& root, const DesktopTrash& trash) {
    if (!target.snapshot) return refused(TrashFailure::Case::MissingSnapshot);
    if (!root || root->empty()) return refused(TrashFailure::Case::MissingSourceRoot);
    const kavelon_local::LocalFileSnapshot& snapshot = *target.snapshot;
    if (!inside_root(snapshot.path, *root)) return refused(TrashFailure::Case::OutsideSourceRoot);
    if (!snapshot.verify()) return refused(TrashFailure::Case::IdentityChanged);
    // The captured canonical path, never the gallery's: that one may lead
    // through a link that was swapped since.
    if (auto moved = trash(snapshot.path); !moved) return TrashOutcome::failed(TrashFailure::io(moved.error()));
    return TrashOutcome::moved();
}

}  // namespace kavelon_desktop
