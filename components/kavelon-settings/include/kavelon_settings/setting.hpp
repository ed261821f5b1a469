#pragma once
// The contract of one setting type: its key, its default, and the codec
// between its value and the stored text.

#include <concepts>
#include <expected>
#include <string>
#include <string_view>

namespace kavelon_settings {

// `S::decode` may refuse a text with an error text; the engine treats that
// like a read error of the key. `S::encode` gives a text that `S::decode`
// turns back into the same value.
template <class S>
concept Setting = requires(std::string_view text, const typename S::Value& value) {
    { S::key } -> std::convertible_to<std::string_view>;
    { S::default_value() } -> std::same_as<typename S::Value>;
    { S::decode(text) } -> std::same_as<std::expected<typename S::Value, std::string>>;
    { S::encode(value) } -> std::same_as<std::string>;
};

}  // namespace kavelon_settings
