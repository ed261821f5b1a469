#include <algorithm>
#include <cstddef>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/sort.hpp"

namespace kavelon_domain::sort {
namespace {

constexpr char32_t kEnd = 0xFFFFFFFF;  // no code point; the shorter name sorts first

// Yields the lower-case mapping of a name one character at a time, so the
// comparison never builds a lowered copy.
class LoweredChars {
public:
    LoweredChars(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

    char32_t next() {
        if (pending_ < lowered_.count) return lowered_.chars[pending_++];
        if (pos_ >= text_.size()) return kEnd;
        const auto byte = static_cast<unsigned char>(text_[pos_]);
        if (byte < 0x80) {
            ++pos_;
            return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
        }
        const kavelon_base::Utf8Step step = kavelon_base::decode_utf8(text_, pos_);
        pos_ += step.length;
        lowered_ = kavelon_base::lower_char(step.ch);
        pending_ = 0;
        return next();
    }

private:
    std::string_view text_;
    std::size_t pos_;
    kavelon_base::LowerChars lowered_{{}, 0};
    std::size_t pending_ = 0;
};

}  // namespace

namespace detail {

NamePrefix name_prefix(std::string_view name) {
    NamePrefix prefix;
    std::size_t known = 0;
    for (; known < 16; ++known) {
        std::uint64_t byte = 0;  // past the end: below every character
        if (known < name.size()) {
            byte = static_cast<unsigned char>(name[known]);
            if (byte >= 0x80) break;
            if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
        }
        if (known < 8) {
            prefix.high |= byte << (56 - 8 * known);
        } else {
            prefix.low |= byte << (56 - 8 * (known - 8));
        }
    }
    prefix.known = static_cast<std::uint8_t>(known);
    return prefix;
}

}  // namespace detail

std::strong_ordering compare_names(std::string_view a, std::string_view b) {
    // Identical leading characters lower-case identically (the mapping has
    // no context rules). Resume after the last ASCII byte of the shared
    // prefix: both decoders are on a character boundary there, even in
    // invalid UTF-8.
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t start = 0;
    while (start < limit && a[start] == b[start]) ++start;
    if (start == a.size() && start == b.size()) return std::strong_ordering::equal;
    while (start > 0 && static_cast<unsigned char>(a[start - 1]) >= 0x80) --start;

    LoweredChars la(a, start);
    LoweredChars lb(b, start);
    for (;;) {
        const char32_t ca = la.next();
        const char32_t cb = lb.next();
        if (ca != cb) {
            if (ca == kEnd) return std::strong_ordering::less;
            if (cb == kEnd) return std::strong_ordering::greater;
            return ca <=> cb;
        }
        if (ca == kEnd) break;
    }
    return a.substr(start).compare(b.substr(start)) <=> 0;
}

}  // namespace kavelon_domain::sort
