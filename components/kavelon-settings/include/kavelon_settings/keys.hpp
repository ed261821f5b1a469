#pragma once
// The keys a chord may name. The numbering is fixed: only the names are
// stored, but the shortcuts table and the input record share these numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavelon_settings {

enum class Key : std::uint8_t {
    ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End,
    PageUp, PageDown,
    // Keys without a stored name: no chord can use them.
    Copy, Cut, Paste, Colon,
    Comma, Backslash, Slash,
    Pipe, QuestionMark, ExclamationMark,
    OpenBracket, CloseBracket,
    OpenCurlyBracket, CloseCurlyBracket,
    Backtick, Minus, Period, Plus, Equals, Semicolon, Quote,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // Any key of the keyboard outside the list above (F13, Print, ...).
    Unlisted = 0xFF,
};

// Keys 0 to KEY_COUNT - 1 are the listed ones.
inline constexpr std::size_t KEY_COUNT = 84;

namespace keys {

// The stored name of a key; none for the nine unnamed keys and for anything
// outside the list.
[[nodiscard]] std::optional<std::string_view> key_code(Key key);

// The key of a stored name: exact, case-sensitive match of one of the 75
// names.
[[nodiscard]] std::optional<Key> key_from_code(std::string_view name);

// What a chord label shows for the key: the name, a symbol for arrows and
// punctuation, "?" for a key without a name.
[[nodiscard]] std::string_view key_label(Key key);

}  // namespace keys

}  // namespace kavelon_settings
