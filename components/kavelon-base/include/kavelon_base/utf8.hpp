#pragma once
// UTF-8 validation, decoding and the lossy conversion used for file names
// and paths (each invalid sequence becomes one U+FFFD, following the
// "maximal subpart" practice of the Unicode standard).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_base {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Length in bytes of the longest valid prefix.
std::size_t valid_utf8_prefix(std::string_view bytes);

struct Utf8Step {
    char32_t ch;         // the decoded character, or U+FFFD for an invalid sequence
    std::size_t length;  // bytes consumed, at least 1
    bool valid;
};

// Decodes the character at `pos` (which must be < bytes.size()). An invalid
// sequence yields U+FFFD with the length of its maximal subpart.
Utf8Step decode_utf8(std::string_view bytes, std::size_t pos);

// The text with every invalid sequence replaced by U+FFFD. Valid input is
// returned unchanged.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `ch` (U+FFFD for a surrogate or a value above
// U+10FFFF).
void append_utf8(std::string& out, char32_t ch);

// Number of characters (invalid sequences count one each).
std::size_t utf8_char_count(std::string_view bytes);

}  // namespace kavelon_base
