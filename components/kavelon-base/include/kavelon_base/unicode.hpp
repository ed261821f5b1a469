#pragma once
// Unicode character data that the standard library lacks: lower-case
// mappings and the White_Space property. The tables are generated from the
// Unicode Character Database by tools/gen_unicode_tables.py.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_base {

// The full lower-case mapping of one character without context rules
// (U+0130 gives two characters; a capital sigma always gives σ).
struct LowerChars {
    char32_t chars[3];
    std::size_t count;

    const char32_t* begin() const { return chars; }
    const char32_t* end() const { return chars + count; }
};
LowerChars lower_char(char32_t ch);

// The simple (one-to-one) lower-case mapping.
char32_t simple_lower(char32_t ch);

// Lower case of a whole text: the full mapping of every character plus the
// final-sigma rule (a capital sigma at the end of a word becomes ς).
// Invalid UTF-8 bytes are copied unchanged.
std::string to_lower(std::string_view text);
// The same, written into `out` (cleared first) so a caller can reuse its
// buffer.
void to_lower_into(std::string_view text, std::string& out);

// The White_Space property.
bool is_white_space(char32_t ch);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// The non-empty pieces between runs of White_Space characters.
std::vector<std::string_view> split_white_space(std::string_view text);

// U+0000 to U+001F and U+007F to U+009F.
constexpr bool is_control_char(char32_t ch) { return ch <= 0x1F || (ch >= 0x7F && ch <= 0x9F); }

}  // namespace kavelon_base
