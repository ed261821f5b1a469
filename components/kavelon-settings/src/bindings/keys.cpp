/*
 * Maps keys to their stored names and display labels and back, using one table indexed by the
 * numeric value of the key. The table must follow the order of the Key enum, as each lookup casts
 * between index and key without a further check. Stored names end up in saved bindings, so
 * renaming one makes the old text unreadable, while a label can change freely.
 */
#include "kavelon_settings/keys.hpp"

#include <array>

namespace kavelon_settings::keys {

namespace {

struct KeyText {
    std::string_view name;   // empty: the key has no stored name
    std::string_view label;  // empty: the label is the name
};

// In key order.
constexpr std::array<KeyText, KEY_COUNT> TEXTS{{
    {"ArrowDown", "\u2B07"}, {"ArrowLeft", "\u2B05"}, {"ArrowRight", "\u27A1"}, {"ArrowUp", "\u2B06"},
    {"Escape", "Esc"}, {"Tab", ""}, {"Backspace", ""}, {"Enter", ""}, {"Space", ""}, {"Insert", ""},
    {"Delete", ""}, {"Home", ""}, {"End", ""}, {"PageUp", "PgUp"}, {"PageDown", "PgDn"},
    {"", ""}, {"", ""}, {"", ""}, {"", ""},
    {"Comma", ","}, {"Backslash", "\\"}, {"Slash", "/"},
    {"", ""}, {"", ""}, {"", ""},
    {"OpenBracket", "["}, {"CloseBracket", "]"},
    {"", ""}, {"", ""},
    {"Backtick", "`"}, {"Minus", "\u2212"}, {"Period", "."}, {"Plus", "+"}, {"Equals", "="},
    {"Semicolon", ";"}, {"Quote", "'"},
    {"Num0", ""}, {"Num1", ""}, {"Num2", ""}, {"Num3", ""}, {"Num4", ""},
    {"Num5", ""}, {"Num6", ""}, {"Num7", ""}, {"Num8", ""}, {"Num9", ""},
    {"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}, {"F", ""}, {"G", ""}, {"H", ""}, {"I", ""},
    {"J", ""}, {"K", ""}, {"L", ""}, {"M", ""}, {"N", ""}, {"O", ""}, {"P", ""}, {"Q", ""}, {"R", ""},
    {"S", ""}, {"T", ""}, {"U", ""}, {"V", ""}, {"W", ""}, {"X", ""}, {"Y", ""}, {"Z", ""},
    {"F1", ""}, {"F2", ""}, {"F3", ""}, {"F4", ""}, {"F5", ""}, {"F6", ""},
    {"F7", ""}, {"F8", ""}, {"F9", ""}, {"F10", ""}, {"F11", ""}, {"F12", ""},
}};

}  // namespace

std::optional<std::string_view> key_code(Key key) {
    const auto index = static_cast<std::size_t>(key);
    // The range test has to come first, since the name is read from the same index. A key with an
    // empty name is treated like one outside the table.
    if (index >= KEY_COUNT || TEXTS[index].name.empty()) return std::nullopt;
    return TEXTS[index].name;
}

std::optional<Key> key_from_code(std::string_view name) {
    // Without this check an empty name would match the first nameless row, at index 15, and return
    // a key that has no stored name. The comparison is exact, so "escape" does not find Escape.
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < KEY_COUNT; ++i) {
        if (TEXTS[i].name == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

std::string_view key_label(Key key) {
    const auto index = static_cast<std::size_t>(key);
    if (index >= KEY_COUNT || TEXTS[index].name.empty()) return "?";
    // Escape has the label "Esc" and shows that; Tab has none and shows its name.
    return TEXTS[index].label.empty() ? TEXTS[index].name : TEXTS[index].label;
}

}  // namespace kavelon_settings::keys
