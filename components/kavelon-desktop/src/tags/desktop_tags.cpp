// Tag persistence over the catalogue's `tags` and `photo_tags` tables.

#include <algorithm>
#include <charconv>

#include "catalogue_call.hpp"
#include "kavelon_desktop/catalogue_backends.hpp"

namespace kavelon_desktop {

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
using detail::catalogue_call;

namespace {

// The ids' rows are gone once deleted, so the highest deleted number is
// kept beside them; an unreadable value counts as none.
ks::StorageResult<std::uint64_t> deleted_number(const ks::SqliteLocalStore& store) {
    // A failed read is passed on as an error; only a missing or malformed value becomes 0.
    auto stored = store.get_setting(DELETED_TAG_NUMBER_KEY);
    if (!stored) return std::unexpected(stored.error());
    std::uint64_t n = 0;
    if (*stored) {
        const std::string& text = **stored;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // The whole text must be a number. For "12x" from_chars has already put 12 into n, so it
        // is set back to 0.
        if (ec != std::errc{} || end != text.data() + text.size()) n = 0;
    }
    return n;
}

ks::StorageResult<std::uint64_t> highest_ever(const ks::SqliteLocalStore& store) {
    auto held = store.highest_tag_number();
    if (!held) return std::unexpected(held.error());
    auto deleted = deleted_number(store);
    if (!deleted) return std::unexpected(deleted.error());
    // With tags up to 5 held and 9 deleted earlier the answer is 9, so a number counted on from
    // here does not repeat a deleted one.
    return std::max(*held, *deleted);
}

// Before the row goes: a crash in between only wastes a number.
ks::StorageResult<void> remember_deleted(const ks::SqliteLocalStore& store, const kd::TagId& id) {
    // An id without a counter number has nothing to remember, and its deletion goes on.
    const auto n = id.counter_number();
    if (!n) return {};
    auto deleted = deleted_number(store);
    if (!deleted) return std::unexpected(deleted.error());
    // The kept number only rises: with 9 stored, deleting tag 4 writes nothing.
    if (*n <= *deleted) return {};
    return store.set_setting(DELETED_TAG_NUMBER_KEY, std::to_string(*n));
}

}  // namespace

std::expected<kavelon_tags::StoredTags, std::string> DesktopTags::load() {
    return catalogue_call(
        catalogue_, [](const ks::SqliteLocalStore& store) -> ks::StorageResult<kavelon_tags::StoredTags> {
            // Tags, assignments and the highest number come from one snapshot, and the first
            // failure ends the load.
            auto snapshot = store.tag_snapshot_inner();
            if (!snapshot) return std::unexpected(snapshot.error());
            auto deleted = deleted_number(store);
            if (!deleted) return std::unexpected(deleted.error());
            // Raised to the deleted number in the same way as highest_ever does it.
            return kavelon_tags::StoredTags{std::move(snapshot->tags), std::move(snapshot->assignments),
                                            std::max(snapshot->highest_tag_number, *deleted)};
        });
}

std::expected<void, std::string> DesktopTags::upsert_tag(const kd::Tag& tag) {
    // The lambda holds the tag by reference; that works because the call's result is the lambda's
    // own, so it has run before the caller's tag can go.
    return catalogue_call(catalogue_,
                          [&](const ks::SqliteLocalStore& store) { return store.upsert_tag_inner(tag); });
}

std::expected<void, std::string> DesktopTags::delete_tag(const kd::TagId& id) {
    return catalogue_call(catalogue_, [&](const ks::SqliteLocalStore& store) -> ks::StorageResult<void> {
        // If the number cannot be stored the deletion stops here and the row stays, so no deleted
        // number goes unrecorded.
        if (auto kept = remember_deleted(store, id); !kept) return kept;
        return store.delete_tag_inner(id);
    });
}

std::expected<void, std::string> DesktopTags::assign(std::span<const kd::PhotoId> photos,
                                                     std::span<const kd::TagId> tags) {
    // Both spans go down in one store call, so the pairing of photos with tags is left to the
    // store.
    return catalogue_call(
        catalogue_, [&](const ks::SqliteLocalStore& store) { return store.assign_tags_inner(photos, tags); });
}

std::expected<void, std::string> DesktopTags::unassign(std::span<const kd::PhotoId> photos,
                                                       std::span<const kd::TagId> tags) {
    return catalogue_call(catalogue_, [&](const ks::SqliteLocalStore& store) {
        return store.unassign_tags_inner(photos, tags);
    });
}

std::expected<std::uint64_t, std::string> DesktopTags::highest_tag_number() {
    // highest_ever already has the shape of a catalogue callable, so it is passed without a
    // lambda.
    return catalogue_call(catalogue_, highest_ever);
}

}  // namespace kavelon_desktop
