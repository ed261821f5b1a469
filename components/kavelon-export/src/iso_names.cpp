// Identifiers of the two naming schemes.

#include <string>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_export/iso.hpp"

namespace kavelon_export::iso {

namespace {

// One entry per decoded character, so later cuts can't split a UTF-8 sequence. The byte count is
// an upper bound for the reserve.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto step = kavelon_base::decode_utf8(text, at);
        out.push_back(step.ch);
        at += step.length;
    }
    return out;
}

std::size_t units_of(char32_t ch) { return ch > 0xFFFF ? 2 : 1; }

// Characters above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives
// D83D and DE00.
void append_units(std::u16string& out, char32_t ch) {
    if (ch > 0xFFFF) {
        ch -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(ch));
    }
}

// Whole characters from the start while the code units stay within `budget`.
std::u16string cut(std::span<const char32_t> chars, std::size_t budget) {
    std::u16string out;
    std::size_t used = 0;
    for (char32_t ch : chars) {
        // Stops at the first character that doesn't fit, even if a later one would. With a budget
        // of 3, two emoji yield one, and a unit stays unused.
        if (used + units_of(ch) > budget) break;
        used += units_of(ch);
        append_units(out, ch);
    }
    return out;
}

// Readers split Joliet names on these or cannot open the file.
bool joliet_forbidden(char32_t ch) {
    return ch == U'/' || ch == U'\\' || ch == U':' || ch == U';' || ch == U'*' || ch == U'?' ||
           kavelon_base::is_control_char(ch);
}

// Zero means no suffix; 12 gives "_12".
std::string suffix_of(std::uint32_t n) { return n == 0 ? std::string() : "_" + std::to_string(n); }

// Widens byte by byte, which is right only for ASCII.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Joliet stores the high byte first, so "A" becomes 00 41.
Ident from_units(std::u16string units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u >> 8));
        bytes.push_back(static_cast<char>(u & 0xFF));
    }
    return {std::move(bytes), std::move(units)};
}

Ident from_bytes(std::string bytes) {
    // Built before `bytes` is moved away.
    std::u16string units = widen(bytes);
    return {std::move(bytes), std::move(units)};
}

}  // namespace

// Writes one ASCII byte per character, so callers may cut the result by bytes. A non-ASCII letter
// becomes a single underscore however many bytes it had: "é.jpg" gives "_.JPG" when dots are kept.
std::string primary_chars(std::string_view text, bool keep_dots) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : characters(text)) {
        if (ch >= U'a' && ch <= U'z') {
            out.push_back(static_cast<char>(ch - U'a' + U'A'));
        } else if ((ch >= U'A' && ch <= U'Z') || (ch >= U'0' && ch <= U'9') || ch == U'_' ||
                   (keep_dots && ch == U'.')) {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back('_');
        }
    }
    return out;
}

// The suffix is never cut; the name gives way to it. "holiday.photo.jpeg" with n = 2 becomes
// "HOLIDAY_PHOTO_2.JPEG;1": only the last dot separates, and earlier ones turn into underscores.
Ident primary_ident(std::string_view name, std::uint32_t n, bool directory) {
    const std::string suffix = suffix_of(n);
    const std::size_t s = suffix.size();
    if (directory) {
        std::string mapped = primary_chars(name, false);
        mapped.resize(std::min(mapped.size(), s > 31 ? 0 : 31 - s));
        if (mapped.empty()) mapped = "_";
        return from_bytes(mapped + suffix);
    }
    const std::string mapped = primary_chars(name, true);
    const std::size_t dot = mapped.rfind('.');
    std::string stem = mapped;
    std::string ext;
    // A dot at the start or end doesn't begin an extension, so ".nomedia" becomes "_NOMEDIA;1".
    if (dot != std::string::npos && dot != 0 && dot + 1 != mapped.size()) {
        stem = mapped.substr(0, dot);
        ext = mapped.substr(dot + 1);
    }
    for (char& c : stem) {
        if (c == '.') c = '_';
    }
    // 28 characters plus the dot and ";1" make 31. The extension is kept first, up to a length
    // that leaves one character for the stem. A 40-character stem with "JPG" and "_2" is cut to
    // 23: 23 + 2 + 1 + 3 + 2 = 31.
    if (stem.size() + ext.size() + s > 28) {
        ext.resize(std::min(ext.size(), s > 27 ? 0 : 27 - s));
        const std::size_t taken = ext.size() + s;
        stem.resize(std::min(stem.size(), taken > 28 ? 0 : 28 - taken));
    }
    if (stem.empty()) stem = "_";
    return from_bytes(ext.empty() ? stem + suffix + ";1" : stem + suffix + "." + ext + ";1");
}

// Limits the name to 64 UTF-16 units, suffix included. The suffix goes before the extension, so
// "a.jpg" with n = 1 gives "a_1.jpg".
Ident joliet_ident(std::string_view name, std::uint32_t n) {
    std::vector<char32_t> chars = characters(name);
    for (char32_t& ch : chars) {
        if (joliet_forbidden(ch)) ch = U'_';
    }
    const std::string suffix = suffix_of(n);
    const std::size_t budget = suffix.size() > 64 ? 0 : 64 - suffix.size();
    std::size_t dot = chars.size();
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (chars[i] == U'.') {
            dot = i;
            break;
        }
    }
    if (dot == chars.size() || dot == 0 || dot + 1 == chars.size()) {
        std::u16string units = cut(chars, budget);
        if (units.empty()) units = u"_";
        return from_units(units + widen(suffix));
    }
    const std::span<const char32_t> stem_chars(chars.data(), dot);
    const std::span<const char32_t> ext_chars(chars.data() + dot + 1, chars.size() - dot - 1);
    const std::size_t e = ext_chars.size();
    std::size_t stem_budget = 0;
    std::size_t ext_budget = 0;
    // An extension that would leave no room for the stem is cut instead, keeping one unit for the
    // stem and one for the dot. Otherwise the stem gets the rest: "jpg" without a suffix leaves 64
    // - 3 - 1 = 60.
    if (budget < e + 2) {
        stem_budget = 1;
        ext_budget = budget < 2 ? 0 : budget - 2;
    } else {
        stem_budget = budget - e - 1;
        ext_budget = e;
    }
    std::u16string stem = cut(stem_chars, stem_budget);
    const std::u16string ext = cut(ext_chars, ext_budget);
    // Happens when the stem has one unit to itself and starts with a surrogate pair.
    if (stem.empty()) stem = u"_";
    std::u16string units = stem + widen(suffix);
    if (!ext.empty()) units += u"." + ext;
    return from_units(std::move(units));
}

}  // namespace kavelon_export::iso
