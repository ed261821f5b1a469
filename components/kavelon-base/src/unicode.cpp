/*
 * Lower-cases UTF-8 text and finds, trims and splits on Unicode white space. Lower-casing runs
 * ASCII eight bytes at a time, then tries a two-byte shortcut, and sends the remaining characters
 * through decode_utf8 and the mapping tables. Tables for U+0000 to U+07FF are expanded at compile
 * time into flat arrays; higher characters are found by binary search in the sorted source tables.
 * Capital sigma is the one mapping that looks at its neighbours. The white-space functions return
 * views into their input, so the caller's text must outlive the results.
 */
#include "kavelon_base/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "kavelon_base/utf8.hpp"

namespace kavelon_base {

namespace {

// Covers first, first + step, and so on for count characters, each lowered by adding delta. The
// runs must be sorted by first, because simple_lower searches them with upper_bound.
struct LowerRun {
    std::uint32_t first;
    std::uint16_t count;
    std::uint8_t step;
    std::int32_t delta;
};

// A character whose lower case may be several characters; only the first count entries of chars
// are meaningful.
struct LowerMulti {
    std::uint32_t ch;
    std::uint8_t count;
    std::uint32_t chars[3];
};

// Both ends are inclusive. A table of these must be sorted and free of overlaps for in_ranges to
// work.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

#include "unicode_tables.inc"

// Lower-case deltas of U+0000 to U+07FF (Latin, Greek, Cyrillic and the
// other two-byte scripts), folded from the runs at compile time so file
// names in those scripts need no search.
constexpr std::size_t kSmallLimit = 0x800;
struct SmallDeltas {
    std::int16_t delta[kSmallLimit];
};
constexpr SmallDeltas make_small_deltas() {
    SmallDeltas t{};
    for (const LowerRun& run : kLowerRuns) {
        for (std::uint32_t k = 0; k < run.count; ++k) {
            const std::uint32_t ch = run.first + k * run.step;
            // A run may reach past the small table, so the limit is tested for each character.
            // Entries no run touches stay 0, which maps the character to itself.
            if (ch < kSmallLimit) t.delta[ch] = static_cast<std::int16_t>(run.delta);
        }
    }
    return t;
}
constexpr SmallDeltas kSmallDeltas = make_small_deltas();

// Finds the last range that starts at or before ch and then tests its end. With ranges 9-13 and
// 32-32, ch 20 lands on 9-13 and fails because 20 > 13; ch 5 has no range before it at all.
template <std::size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t ch) {
    const auto* it = std::upper_bound(std::begin(table), std::end(table), static_cast<std::uint32_t>(ch),
                                      [](std::uint32_t c, const CodeRange& r) { return c < r.first; });
    return it != std::begin(table) && ch <= std::prev(it)->last;
}

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

// The same property bits for U+0000 to U+07FF, where the final-sigma test
// looks in practice.
struct SmallBits {
    std::uint64_t words[kSmallLimit / 64];
    // U+03A3 is 931, so it sits in word 14, bit 35. There is no bounds check: callers must keep ch
    // below kSmallLimit.
    constexpr bool test(char32_t ch) const { return (words[ch >> 6] >> (ch & 63)) & 1u; }
};
template <std::size_t N>
constexpr SmallBits make_small_bits(const CodeRange (&table)[N]) {
    SmallBits bits{};
    for (const CodeRange& r : table) {
        for (std::uint32_t ch = r.first; ch <= r.last && ch < kSmallLimit; ++ch)
            bits.words[ch >> 6] |= 1ull << (ch & 63);
    }
    return bits;
}
constexpr SmallBits kCasedSmall = make_small_bits(kCased);
constexpr SmallBits kCaseIgnorableSmall = make_small_bits(kCaseIgnorable);

bool is_cased(char32_t ch) { return ch < kSmallLimit ? kCasedSmall.test(ch) : in_ranges(kCased, ch); }
bool is_case_ignorable(char32_t ch) {
    return ch < kSmallLimit ? kCaseIgnorableSmall.test(ch) : in_ranges(kCaseIgnorable, ch);
}

// The character that ends at `end`; a byte that does not end a valid
// sequence counts as one invalid character.
struct CharBefore {
    char32_t ch;
    std::size_t start;
    bool valid;
};
// Needs end >= 1. It steps back over continuation bytes to a possible lead byte and decodes
// forward from there.
CharBefore char_before(std::string_view text, std::size_t end) {
    for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
        const unsigned char b = static_cast<unsigned char>(text[end - len]);
        if ((b & 0xC0) == 0x80 && len < 4) continue;
        const Utf8Step step = decode_utf8(text, end - len);
        // The decoded length must reach exactly to end. For 'A' followed by a stray 0x80, decoding
        // from 'A' gives length 1 instead of 2, so the stray byte is reported as invalid on its
        // own.
        if (step.valid && step.length == len) return {step.ch, end - len, true};
        break;
    }
    return {kReplacementChar, end - 1, false};
}

// Final_Sigma: a cased letter (skipping case-ignorables) before, and none
// after.
bool is_final_sigma(std::string_view text, std::size_t pos, std::size_t len) {
    // Stays false when the scan reaches the start of the text having met nothing but
    // case-ignorables, so a lone sigma is not final.
    bool cased_before = false;
    for (std::size_t i = pos; i > 0;) {
        const CharBefore prev = char_before(text, i);
        if (prev.valid && is_case_ignorable(prev.ch)) {
            i = prev.start;
            continue;
        }
        cased_before = prev.valid && is_cased(prev.ch);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t j = pos + len; j < text.size();) {
        const Utf8Step step = decode_utf8(text, j);
        if (step.valid && is_case_ignorable(step.ch)) {
            j += step.length;
            continue;
        }
        // The first character that is not case-ignorable decides. An invalid byte counts as not
        // cased, so a sigma before it can still be final. In "ΣΑΣ" the first sigma has no letter
        // before it and becomes σ, the last becomes ς.
        return !(step.valid && is_cased(step.ch));
    }
    return true;
}

}  // namespace

char32_t simple_lower(char32_t ch) {
    if (ch < kSmallLimit)
        return static_cast<char32_t>(static_cast<std::int32_t>(ch) + kSmallDeltas.delta[ch]);
    const auto* it =
        std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), static_cast<std::uint32_t>(ch),
                         [](std::uint32_t c, const LowerRun& r) { return c < r.first; });
    // ch lies below the first run, so there is no run to step back to.
    if (it == std::begin(kLowerRuns)) return ch;
    const LowerRun& run = *std::prev(it);
    const std::uint32_t offset = ch - run.first;
    // Steps are 1 or 2.
    if ((run.step == 2 && (offset & 1u) != 0) || (offset >> (run.step - 1)) >= run.count) return ch;
    return static_cast<char32_t>(static_cast<std::int64_t>(ch) + run.delta);
}

// The multi-character table is asked first, so its entries win over a simple mapping for the same
// character. ASCII skips that linear scan.
LowerChars lower_char(char32_t ch) {
    if (ch >= 0x80) {
        for (const LowerMulti& m : kLowerMulti) {
            if (m.ch == ch) return LowerChars{{m.chars[0], m.chars[1], m.chars[2]}, m.count};
        }
    }
    return LowerChars{{simple_lower(ch), 0, 0}, 1};
}

namespace {

// Returns the number of bytes written, up to 4, and leaves room checks to the caller. Unlike
// append_utf8 it does not replace surrogates or values out of range.
std::size_t put_utf8(char* p, char32_t ch) {
    if (ch < 0x80) {
        p[0] = static_cast<char>(ch);
        return 1;
    }
    if (ch < 0x800) {
        p[0] = static_cast<char>(0xC0 | (ch >> 6));
        p[1] = static_cast<char>(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        p[0] = static_cast<char>(0xE0 | (ch >> 12));
        p[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (ch & 0x3F));
        return 3;
    }
    p[0] = static_cast<char>(0xF0 | (ch >> 18));
    p[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (ch & 0x3F));
    return 4;
}

// Writes the lower case of `text` to `out`, which holds at least
// 1.5 × size + 4 bytes: no mapping grows a character by more than half.
std::size_t lower_to_buffer(std::string_view text, char* out) {
    const char* in = text.data();
    const std::size_t n = text.size();
    std::size_t o = 0;
    std::size_t pos = 0;
    while (pos < n) {
        // Eight ASCII bytes at a time: bytes 'A' to 'Z' get bit 0x20.
        if (pos + 8 <= n) {
            // Going through memcpy allows unaligned positions. One non-ASCII byte among the eight
            // sends the current position to the slower paths, and the block test is tried again
            // after that character.
            std::uint64_t w;
            std::memcpy(&w, in + pos, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                // With every byte at most 0x7F, neither sum exceeds 0xBE, so no carry reaches the
                // neighbouring byte. 'A' gives 0x41 + 0x3F = 0x80, while 'Z' gives 0x5A + 0x25 =
                // 0x7F and '[' gives 0x80.
                const std::uint64_t at_least_a = w + 0x3F3F3F3F3F3F3F3Full;  // byte >= 'A' sets bit 7
                const std::uint64_t above_z = w + 0x2525252525252525ull;     // byte > 'Z' sets bit 7
                // Bit 7 shifted down by two is 0x20. 'K' (0x4B) sets the first mark (0x8A) but not
                // the second (0x70), so it becomes 0x6B, 'k'.
                w |= ((at_least_a & ~above_z) & 0x8080808080808080ull) >> 2;
                std::memcpy(out + o, &w, 8);
                pos += 8;
                o += 8;
                continue;
            }
        }
        const auto b0 = static_cast<unsigned char>(in[pos]);
        if (b0 < 0x80) {
            out[o++] = static_cast<char>(b0 + ((b0 >= 'A' && b0 <= 'Z') ? 32 : 0));
            ++pos;
            continue;
        }
        // Two-byte characters skip the general path: their mappings are one
        // character each, except U+0130.
        if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < n &&
            (static_cast<unsigned char>(in[pos + 1]) & 0xC0) == 0x80) {
            // Bytes D0 A4 give (0x10 << 6) | 0x24 = 0x424, the letter Ф.
            const char32_t ch = (static_cast<char32_t>(b0 & 0x1F) << 6) | (in[pos + 1] & 0x3F);
            // Capital sigma depends on its surroundings and U+0130 can become more than one
            // character, so both go on to the general path.
            if (ch != kCapitalSigma && ch != 0x0130) {
                o += put_utf8(out + o, simple_lower(ch));
                pos += 2;
                continue;
            }
        }
        const Utf8Step step = decode_utf8(text, pos);
        if (!step.valid) {
            // Invalid bytes are copied unchanged, so the result is valid UTF-8 only if the input
            // was.
            for (std::size_t i = 0; i < step.length; ++i) out[o++] = in[pos + i];
        } else if (step.ch == kCapitalSigma) {
            o += put_utf8(out + o,
                          is_final_sigma(text, pos, step.length) ? kFinalSigma : simple_lower(step.ch));
        } else {
            for (char32_t c : lower_char(step.ch)) o += put_utf8(out + o, c);
        }
        pos += step.length;
    }
    return o;
}

}  // namespace

void to_lower_into(std::string_view text, std::string& out) {
    // Emptied first so that growing the string need not carry old content over. text must not view
    // out, whose bytes are overwritten here.
    out.clear();
    // The buffer is sized for the worst case and then cut to the length lower_to_buffer returns.
    // For 3 input bytes it is 3 + 1 + 4 = 8.
    out.resize_and_overwrite(text.size() + text.size() / 2 + 4,
                             [text](char* buf, std::size_t) { return lower_to_buffer(text, buf); });
}

std::string to_lower(std::string_view text) {
    std::string out;
    to_lower_into(text, out);
    return out;
}

bool is_white_space(char32_t ch) {
    if (ch < 0x80) return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
    return in_ranges(kWhiteSpace, ch);
}

namespace {

// Length of the White_Space character starting at pos, or 0.
std::size_t space_at(std::string_view text, std::size_t pos) {
    const Utf8Step step = decode_utf8(text, pos);
    return step.valid && is_white_space(step.ch) ? step.length : 0;
}

// Length of the White_Space character ending at end, or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
    const CharBefore prev = char_before(text, end);
    return prev.valid && is_white_space(prev.ch) ? end - prev.start : 0;
}

}  // namespace

// Text that is all white space leaves begin at the end, so the second loop never runs and an empty
// view is returned.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = space_at(text, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = text.size();
    // This test also keeps end above 0, which char_before requires.
    while (end > begin) {
        const std::size_t n = space_before(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    // npos means that no word is open at the moment.
    std::size_t word_start = std::string_view::npos;
    while (pos < text.size()) {
        const std::size_t n = space_at(text, pos);
        if (n > 0) {
            // Closes a word only if one is open, so leading, trailing and repeated spaces give no
            // empty words: " a  b" yields "a" and "b".
            if (word_start != std::string_view::npos) {
                words.push_back(text.substr(word_start, pos - word_start));
                word_start = std::string_view::npos;
            }
            pos += n;
        } else {
            if (word_start == std::string_view::npos) word_start = pos;
            // Invalid bytes are not white space and stay inside the word.
            pos += decode_utf8(text, pos).length;
        }
    }
    // The last word has no space after it to close it.
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

}  // namespace kavelon_base
