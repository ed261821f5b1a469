#pragma once
// Reading the hyphen-separated numbers of a typed date.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelon_base/unicode.hpp"
#include "segments.hpp"

namespace kavelon_domain::detail {

// A decimal number, optionally preceded by '+', nothing else.
template <class T>
std::optional<T> read_decimal(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty() || part.front() < '0' || part.front() > '9') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

// The trimmed text split at every `separator`.
inline std::vector<std::string_view> split_date(std::string_view text, char separator = '-') {
    text = kavelon_base::trim_white_space(text);
    std::vector<std::string_view> parts;
    Segments segments(text, separator);
    std::string_view part;
    while (segments.next(part)) parts.push_back(part);
    return parts;
}

}  // namespace kavelon_domain::detail
