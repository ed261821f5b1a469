#include "kavelon_tags/mark_store.hpp"

namespace kavelon_tags {

std::expected<std::vector<kavelon_domain::PhotoId>, std::string> SettingMarkStore::load() {
    auto stored = get_(DELETION_QUEUE_KEY);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) return std::vector<kavelon_domain::PhotoId>{};
    auto ids = kavelon_domain::photo_ids_from_json(**stored);
    if (!ids) {
        const auto& e = ids.error();
        return std::unexpected(e.line == 0 ? e.message : e.to_string());
    }
    return std::move(*ids);
}

std::expected<void, std::string> SettingMarkStore::save(std::span<const kavelon_domain::PhotoId> ids) {
    return set_(DELETION_QUEUE_KEY, kavelon_domain::photo_ids_to_json(ids));
}

}  // namespace kavelon_tags
