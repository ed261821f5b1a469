#pragma once
// The frames marked for deletion, in marking order, stored under
// "deletion_queue" as a JSON array of photo id texts.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/ids.hpp"

namespace kavelon_settings {

struct DeletionSetting {
    using Value = std::vector<kavelon_domain::PhotoId>;
    static constexpr std::string_view key = "deletion_queue";
    static Value default_value() { return {}; }
    // Never fails: a text that is not an array of strings gives none.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& ids);
};

}  // namespace kavelon_settings
