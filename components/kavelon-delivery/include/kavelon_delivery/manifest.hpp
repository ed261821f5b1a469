/*
 * Lists the files of a delivery with their size, type, digest and origin, together with a creation
 * time. A Manifest is obtained through create, which can fail, and is then read through const
 * accessors or written out as JSON.
 */
#pragma once
// One prepared delivery: immutable once built, shared read-only.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/hash.hpp"
#include "kavelon_delivery/model.hpp"

namespace kavelon_delivery {

struct ManifestEntry {
    DeliveryId id;
    std::string name;
    std::uint64_t size = 0;
    std::string mime;
    Sha256Digest sha256;
    DeliveryVariant variant = DeliveryVariant::Original;
    DeliverySource source = DeliverySource::LocalFile;

    friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

class Manifest {
public:
    // EmptyManifest without entries.
    static std::expected<Manifest, DeliveryError> create(std::int64_t created_at, std::vector<ManifestEntry> entries);

    [[nodiscard]] std::int64_t created_at() const { return created_at_; }
    // A reference into this object, so it must not outlive the Manifest.
    [[nodiscard]] const std::vector<ManifestEntry>& entries() const { return entries_; }

    // Compact JSON, keys in declaration order; never read back.
    [[nodiscard]] std::string to_json() const;

private:
    // Private so that callers have to go through create and cannot skip its check for an empty
    // list.
    Manifest(std::int64_t created_at, std::vector<ManifestEntry> entries)
        : created_at_(created_at), entries_(std::move(entries)) {}

    std::int64_t created_at_;
    std::vector<ManifestEntry> entries_;
};

}  // namespace kavelon_delivery
