#pragma once
// Reading the hyphen-separated numbers of a typed date.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelon_base/unicode.hpp"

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

// The trimmed text split at every '-'.
inline std::vector<std::string_view> split_date(std::string_view text) {
    text = kavelon_base::trim_white_space(text);
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = text.find('-', pos);
        if (next == std::string_view::npos) next = text.size();
        parts.push_back(text.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

}  // namespace kavelon_domain::detail
