/*
 * Decodes, checks, repairs and writes UTF-8. The reading functions walk the bytes with
 * decode_utf8, whose step length is at least 1 even for invalid input, so their loops move forward
 * on any bytes. append_utf8 is the encoder, which utf8_lossy also uses to write its replacement
 * characters.
 */
#include "kavelon_base/utf8.hpp"

#include <cstdint>

namespace kavelon_base {

// Needs pos < bytes.size(), since the first byte is read unchecked.
Utf8Step decode_utf8(std::string_view bytes, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t b0 = at(pos);
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t need;
    char32_t ch;
    // Bounds of the second byte exclude overlong forms, surrogates and
    // values above U+10FFFF (Unicode table 3-7).
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        ch = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        ch = b0 & 0x0F;
        // E0 A0 80 is U+0800, the smallest value that needs three bytes; a smaller second byte
        // would be an overlong form.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        ch = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementChar, 1, false};
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (pos + i >= bytes.size()) return {kReplacementChar, i, false};
        const std::uint8_t b = at(pos + i);
        // The length i leaves out the offending byte, so that it is decoded afresh. E2 82 41 gives
        // an invalid step of 2, and then 'A' is read normally.
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {kReplacementChar, i, false};
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        ch = (ch << 6) | (b & 0x3F);
    }
    return {ch, need + 1, true};
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // ASCII runs are the common case for file names.
        while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
        // The ASCII run may have used up the input, and decode_utf8 must not be called at its end.
        if (pos == bytes.size()) break;
        const Utf8Step step = decode_utf8(bytes, pos);
        if (!step.valid) break;
        pos += step.length;
    }
    return pos;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

void append_utf8(std::string& out, char32_t ch) {
    // Surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD is written in their
    // place.
    if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = kReplacementChar;
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

std::string utf8_lossy(std::string_view bytes) {
    // The valid prefix is copied in one piece; only the rest is decoded step by step, with one
    // U+FFFD for each invalid step.
    std::size_t valid = valid_utf8_prefix(bytes);
    if (valid == bytes.size()) return std::string(bytes);
    std::string out(bytes.substr(0, valid));
    std::size_t pos = valid;
    while (pos < bytes.size()) {
        const Utf8Step step = decode_utf8(bytes, pos);
        if (step.valid) {
            out.append(bytes.substr(pos, step.length));
        } else {
            append_utf8(out, kReplacementChar);
        }
        pos += step.length;
    }
    return out;
}

// An invalid step counts as one character, which matches the number of characters utf8_lossy would
// produce.
std::size_t utf8_char_count(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++count) pos += decode_utf8(bytes, pos).length;
    return count;
}

}  // namespace kavelon_base
