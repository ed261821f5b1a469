#pragma once
// One frame marked as a reject, as it stood when the user asked to move
// the marked frames to the trash. The deletion backend checks the file
// against it again before it touches anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_local/snapshot.hpp"

namespace kavelon_tags {

struct RejectTarget {
    kavelon_domain::PhotoId id;
    std::string name;  // display name
    // The local file, or "yadisk://" and the Disk path of a cloud frame.
    std::optional<std::filesystem::path> path;
    // The local file behind `path`; none when it could not be read.
    std::optional<kavelon_local::LocalFileSnapshot> snapshot;
    // The cloud resource's version as the gallery listed it.
    std::optional<kavelon_domain::ResourceVersion> version;
    std::uint64_t size = 0;

    friend bool operator==(const RejectTarget&, const RejectTarget&) = default;
};

// The queued ids in queue order as targets without snapshots, copied from
// the first gallery item of each id; ids without an item are left out. No
// file work: safe on the UI thread.
std::vector<RejectTarget> reject_targets(std::span<const kavelon_domain::PhotoId> queued,
                                         const kavelon_gallery::Gallery& gallery);

// Fills in the snapshot of the local file: canonical path, metadata and
// content fingerprint. Reads the disk; never on the UI thread.
void capture_snapshot(RejectTarget& target);

}  // namespace kavelon_tags
