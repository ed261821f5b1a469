/*
 * Moves rejected frames to the trash, of Yandex Disk or of the desktop, and reports one outcome
 * for each target. The source decides for the whole batch: a Disk source sends every target
 * through trash_cloud, anything else, a missing source included, through guard_local_deletion.
 */
#include "kavelon_desktop/desktop_deletion.hpp"

#include <variant>

#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_desktop {

namespace {

using kavelon_domain::RemotePath;
using kavelon_tags::TrashFailure;
using kavelon_tags::TrashOutcome;


// A path with the remote prefix settles the answer and the id is not tried. Otherwise the id is
// read as a photo key, and the key's remote path, or the id itself when there is none, has to
// parse.
std::optional<RemotePath> disk_path(const kavelon_tags::RejectTarget& target) {
    if (target.path && target.path->native().starts_with(kavelon_preview::REMOTE_URI_PREFIX)) {
        return RemotePath::from_uri_path(target.path->native());
    }
    const std::string& id = target.id.text();
    const auto key = kavelon_domain::PhotoKey::parse(id);
    const std::optional<std::string> remote = key ? key->remote_path() : std::nullopt;
    auto parsed = RemotePath::parse(remote.value_or(id));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

TrashOutcome DesktopDeletion::trash_cloud(const kavelon_tags::RejectTarget& target) const {
    if (!disk_) return TrashOutcome::failed(TrashFailure(TrashFailure::Case::CloudSignedOut));
    const auto path = disk_path(target);
    if (!path) {
        const std::string unknown(i18n::tr(i18n::keys::the_frames_path_on_yandex_disk_is_unknown));
        return TrashOutcome::failed(TrashFailure::io(unknown));
    }
    // Two layers: a failed request is reported with its own text, while an empty answer, no
    // current version, counts as changed. Both end before the move.
    const auto current = disk_->current_version(*path);
    if (!current) return TrashOutcome::failed(TrashFailure::io(current.error()));
    if (!*current) return TrashOutcome::failed(TrashFailure(TrashFailure::Case::CloudChanged));
    // An absent part equals only an absent part.
    if (target.version && *target.version != **current) {
        return TrashOutcome::failed(TrashFailure(TrashFailure::Case::CloudChanged));
    }
    // A span of one path, so an error here belongs to this target alone.
    if (auto moved = disk_->move_to_trash(std::span<const RemotePath>(&*path, 1)); !moved) {
        return TrashOutcome::failed(TrashFailure::io(moved.error()));
    }
    return TrashOutcome::moved();
}

std::vector<TrashOutcome> DesktopDeletion::move_to_trash(const std::optional<kavelon_domain::PhotoSource>& source,
                                                         std::span<const kavelon_tags::RejectTarget> targets) {
    std::vector<TrashOutcome> out;
    out.reserve(targets.size());
    const bool cloud = source && std::holds_alternative<kavelon_domain::YandexDiskSource>(*source);
    // Stays empty unless the source is local; the guard then refuses the target.
    std::optional<std::filesystem::path> root;
    if (source) {
        if (const auto* local = std::get_if<kavelon_domain::LocalSource>(&*source)) root = local->root;
    }
    // A failed target does not stop the loop, and out[i] belongs to targets[i].
    for (const auto& target : targets) {
        out.push_back(cloud ? trash_cloud(target) : guard_local_deletion(target, root, trash_));
    }
    return out;
}

}  // namespace kavelon_desktop
