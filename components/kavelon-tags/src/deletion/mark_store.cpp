/*
 * Keeps the deletion queue as one settings entry under DELETION_QUEUE_KEY, reading and writing it
 * through get_ and set_ with DeletionSetting as the codec.
 */
#include "kavelon_tags/mark_store.hpp"

namespace kavelon_tags {

using kavelon_settings::DeletionSetting;

std::expected<std::vector<kavelon_domain::PhotoId>, std::string> SettingMarkStore::load() {
    auto stored = get_(DELETION_QUEUE_KEY);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // A read that succeeds but finds no entry is not an error and gives the default value.
    if (!*stored) return DeletionSetting::default_value();
    return DeletionSetting::decode(**stored);
}

std::expected<void, std::string> SettingMarkStore::save(std::span<const kavelon_domain::PhotoId> ids) {
    return set_(DELETION_QUEUE_KEY, DeletionSetting::encode(DeletionSetting::Value(ids.begin(), ids.end())));
}

}  // namespace kavelon_tags
