/*
 * Stores an optional similarity distance as a switch and a number; an empty value means that the
 * comparison is off.
 */
#include "kavelon_settings/similarity.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "codecs/fields.hpp"

namespace kavelon_settings {

std::expected<SimilaritySetting::Value, std::string> SimilaritySetting::decode(std::string_view text) {
    bool enabled = true;
    std::uint32_t distance = SIMILARITY_DEFAULT_DISTANCE;
    fields::for_each(text, [&](std::string_view key, std::string_view raw) {
        if (key == "enabled") enabled = fields::flag(raw);
        else if (key == "distance") {
            // A distance above the maximum is lowered to it; one that does not parse is ignored.
            if (const auto n = fields::number<std::uint32_t>(raw)) distance = std::min(*n, SIMILARITY_MAX_DISTANCE);
        }
    });
    // Decided after all fields are read, since "distance" may stand before or after "enabled".
    if (!enabled) return Value{};
    return Value{distance};
}

std::string SimilaritySetting::encode(const Value& threshold) {
    // An empty threshold is written with the default distance, so the distance used before
    // switching off is not kept.
    return fmt::format("version=1;enabled={};distance={}", fields::flag_text(threshold.has_value()),
                       threshold.value_or(SIMILARITY_DEFAULT_DISTANCE));
}

}  // namespace kavelon_settings
