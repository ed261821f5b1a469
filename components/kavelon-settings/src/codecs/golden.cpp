/*
 * Stores two choices, the selection mode and the selection order, each in its own text with one
 * meaningful field. Decoding looks for one special word and treats all else as the default.
 */
#include "kavelon_settings/golden_setting.hpp"

#include "codecs/fields.hpp"

namespace kavelon_settings {

namespace {

// The trimmed value of the last `field` in the text, if any.
std::optional<std::string_view> last_value(std::string_view text, std::string_view field) {
    std::optional<std::string_view> found;
    // A later match replaces an earlier one, so "mode=strict;mode=complete" gives "complete".
    fields::for_each(text, [&](std::string_view key, std::string_view raw) {
        if (key == field) found = fields::trimmed(raw);
    });
    return found;
}

}  // namespace

std::expected<GoldenModeSetting::Value, std::string> GoldenModeSetting::decode(std::string_view text) {
    // An empty optional is unequal to any word, so a missing field gives Complete just as an
    // unknown word does.
    return last_value(text, "mode") == "strict" ? Value::Strict : Value::Complete;
}

std::string GoldenModeSetting::encode(const Value& mode) {
    return mode == Value::Strict ? "version=1;mode=strict" : "version=1;mode=complete";
}

std::expected<GoldenOrderSetting::Value, std::string> GoldenOrderSetting::decode(std::string_view text) {
    return last_value(text, "order") == "cold" ? Value::ColdestFirst : Value::HottestFirst;
}

std::string GoldenOrderSetting::encode(const Value& order) {
    return order == Value::ColdestFirst ? "version=1;order=cold" : "version=1;order=hot";
}

}  // namespace kavelon_settings
