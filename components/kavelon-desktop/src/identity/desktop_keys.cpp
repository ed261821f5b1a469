// The fingerprint index over the catalogue's `photo_fingerprint` table, and
// the re-keying of a photo's tags, recipe and fingerprint together.

#include "catalogue_call.hpp"
#include "kavelon_desktop/catalogue_backends.hpp"

namespace kavelon_desktop {

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
using detail::catalogue_call;

// Each method in this class passes one store operation to `catalogue_call` and returns its result
// unchanged, so the wording of an error is settled there or in the store.
std::expected<std::vector<kavelon_app::PhotoFingerprint>, std::string> DesktopKeys::fingerprints() {
    return catalogue_call(catalogue_, [](const ks::SqliteLocalStore& store) { return store.fingerprints(); });
}

// The span does not own its rows and the lambda captures it by reference: the caller's array must
// live until the call returns.
std::expected<void, std::string> DesktopKeys::remember(std::span<const kavelon_app::PhotoFingerprint> rows) {
    return catalogue_call(
        catalogue_, [&](const ks::SqliteLocalStore& store) { return store.remember_fingerprints(rows); });
}

std::expected<void, std::string> DesktopKeys::forget(std::span<const kd::PhotoId> photos) {
    return catalogue_call(
        catalogue_, [&](const ks::SqliteLocalStore& store) { return store.forget_fingerprints(photos); });
}

// All pairs go to the store in one call, not one call per pair.
std::expected<void, std::string> DesktopKeys::rekey(std::span<const kavelon_app::MovePair> pairs) {
    return catalogue_call(catalogue_,
                          [&](const ks::SqliteLocalStore& store) { return store.rekey_photos(pairs); });
}

}  // namespace kavelon_desktop
