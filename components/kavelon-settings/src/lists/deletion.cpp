/*
 * Stores the deletion queue as a JSON list of photo ids; text that cannot be parsed decodes to an
 * empty list, not an error.
 */
#include "kavelon_settings/deletion_setting.hpp"

namespace kavelon_settings {

std::expected<DeletionSetting::Value, std::string> DeletionSetting::decode(std::string_view text) {
    auto ids = kavelon_domain::photo_ids_from_json(text);
    if (!ids) return Value{};
    return std::move(*ids);
}

std::string DeletionSetting::encode(const Value& ids) { return kavelon_domain::photo_ids_to_json(ids); }

}  // namespace kavelon_settings
