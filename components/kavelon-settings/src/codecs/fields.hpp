#pragma once
// Reading "key=value;key=value" texts field by field. A reader never fails:
// each field it cannot read keeps the value it had.

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kavelon_base/unicode.hpp"

namespace kavelon_settings::fields {

// Calls `on_field(key, raw_value)` for each ";"-separated piece that holds
// a "=", in text order: the key trimmed, the value untrimmed and holding
// any later "=".
template <class OnField>
void for_each(std::string_view text, OnField&& on_field) {
    while (true) {
        const std::size_t end = text.find(';');
        const std::string_view piece = text.substr(0, end);
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            on_field(kavelon_base::trim_white_space(piece.substr(0, eq)), piece.substr(eq + 1));
        }
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// Calls `on_item(item)` for every piece between `separator`s, untrimmed;
// the empty text is one empty item.
template <class OnItem>
void for_each_item(std::string_view text, char separator, OnItem&& on_item) {
    while (true) {
        const std::size_t end = text.find(separator);
        on_item(text.substr(0, end));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

inline std::string_view trimmed(std::string_view raw) { return kavelon_base::trim_white_space(raw); }

// True exactly for the trimmed value "1".
inline bool flag(std::string_view raw) { return trimmed(raw) == "1"; }

inline std::string_view flag_text(bool value) { return value ? "1" : "0"; }

// An unsigned decimal of the width of T: digits only after one optional
// "+", no "-", no overflow. Trims first.
template <std::unsigned_integral T>
std::optional<T> number(std::string_view raw) {
    std::string_view text = trimmed(raw);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal floating-point number, one leading "+" allowed; infinities and
// NaN are numbers here, the caller decides what to do with them.
std::optional<float> decimal(std::string_view raw);

// Words of an enumeration, in one table for reading and writing.
template <class E, std::size_t N>
struct Words {
    std::array<std::pair<E, std::string_view>, N> entries;

    std::string_view word(E value) const {
        for (const auto& [e, w] : entries) {
            if (e == value) return w;
        }
        return entries.front().second;
    }
    // Compared with the trimmed value; nothing for a word outside the list.
    std::optional<E> read(std::string_view raw) const {
        const std::string_view text = trimmed(raw);
        for (const auto& [e, w] : entries) {
            if (w == text) return e;
        }
        return std::nullopt;
    }
};

template <class E, class... W>
constexpr auto words(std::pair<E, W>... entries) {
    return Words<E, sizeof...(W)>{{std::pair<E, std::string_view>(entries.first, entries.second)...}};
}

// Sets `field` when `found` holds a value.
template <class T, class U>
void take(T& field, const std::optional<U>& found) {
    if (found) field = static_cast<T>(*found);
}

}  // namespace kavelon_settings::fields
