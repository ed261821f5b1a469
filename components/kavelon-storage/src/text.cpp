/*
 * Checks UTF-8 text one code point at a time. Both public functions walk an index with decode,
 * which moves it past a good sequence and returns -1 on a bad one, where they stop with false.
 */
#include "text.hpp"

#include <cstdint>

namespace kavelon_storage::text {

namespace {

// Decodes one code point at `i`, advancing it; -1 on a malformed sequence.
std::int32_t decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    std::uint32_t cp = 0;
    // Smallest code point the length may carry. C0 AF decodes to 0x2F, below 0x80, and is refused
    // as overlong.
    std::uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    // Sequence cut off by the end of the text. The index stays put on failure, so a caller must
    // stop on -1 or loop forever.
    if (i + len > s.size()) return -1;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += len;
    return static_cast<std::int32_t>(cp);
}

bool white_space(std::int32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (decode(bytes, i) < 0) return false;
    }
    return true;
}

bool only_white_space(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::int32_t cp = decode(utf8, i);
        if (cp < 0 || !white_space(cp)) return false;
    }
    return true;
}

}  // namespace kavelon_storage::text
