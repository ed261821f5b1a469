#pragma once
// The catalogue's index of media fingerprints, kept for photos that have a
// tag or a stored edit, so such a photo found under another id takes its
// rows along. Called on the UI thread; errors are display texts.

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/ids.hpp"

namespace kavelon_app {

using PhotoFingerprint = std::pair<kavelon_domain::PhotoId, kavelon_domain::MediaFingerprint>;
using MovePair = std::pair<kavelon_domain::PhotoId, kavelon_domain::PhotoId>;  // (old id, new id)

class PhotoKeyBackend {
public:
    virtual ~PhotoKeyBackend() = default;

    // Every row, by photo id.
    virtual std::expected<std::vector<PhotoFingerprint>, std::string> fingerprints() = 0;
    // Inserts or replaces the rows of these ids, in one transaction.
    virtual std::expected<void, std::string> remember(std::span<const PhotoFingerprint> rows) = 0;
    virtual std::expected<void, std::string> forget(std::span<const kavelon_domain::PhotoId> photos) = 0;
    // For each pair in order, the tags, the recipe and the fingerprint of
    // the old id go to the new id (rows already under the new id stay);
    // all pairs in one transaction, none on error.
    virtual std::expected<void, std::string> rekey(std::span<const MovePair> pairs) = 0;
};

}  // namespace kavelon_app
