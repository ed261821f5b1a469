/*
 * Pull parser for JSON text: the caller asks for the value it expects and one cursor moves
 * forward, with no tree built. Peeking classifies the next value, the read and begin calls consume
 * it, and the next calls step through an open container until it closes. The first fault is kept
 * with its position and makes later calls fail, so callers may check once after a loop. FieldSet
 * tracks the keys of one object to find duplicate and missing ones.
 */
#include "kavelon_base/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "kavelon_base/utf8.hpp"

namespace kavelon_base {
namespace {

// Must not exceed 64: each open container owns one bit of the 64-bit started_bits_ masks, at
// levels 0 to 63.
constexpr std::size_t kMaxDepth = 64;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Text of a number that does not fit a float: infinity for a large
// magnitude, zero for a tiny one, keeping the sign.
float out_of_range_float(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    double d = 0.0;
    // A double reaches further than a float, so many tokens still parse here: 1e-50 is read
    // exactly enough and then narrows to zero.
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    (void)ptr;
    float magnitude;
    if (ec == std::errc{}) {
        magnitude = static_cast<float>(std::fabs(d));
    } else {
        // Beyond a double too, only the sign of the exponent is consulted: 1e-400 becomes zero,
        // 1e400 infinity.
        const auto e = token.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
        magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::string JsonError::to_string() const { return fmt::format("{} at line {} column {}", message, line, column); }

JsonReader::JsonReader(std::string_view text) : text_(text) {}

void JsonReader::skip_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

bool JsonReader::fail_at(std::string message, std::size_t consumed) {
    if (failed_) return false;
    failed_ = true;
    if (consumed > text_.size()) consumed = text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    error_ = JsonError{std::move(message), line, consumed - line_start};
    return false;
}

// Locates the fault at the last byte consumed, so a value rejected after being read is reported at
// its end.
bool JsonReader::fail(std::string message) { return fail_at(std::move(message), pos_); }

bool JsonReader::fail_missing_field(std::string_view key) { return fail(fmt::format("missing field `{}`", key)); }

bool JsonReader::fail_duplicate_field(std::string_view key) {
    return fail(fmt::format("duplicate field `{}`", key));
}

bool JsonReader::fail_unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants) {
    std::string text = fmt::format("unknown variant `{}`, expected ", name);
    if (variants.size() == 0) {
        text += "nothing";
    } else if (variants.size() == 1) {
        text += fmt::format("`{}`", *variants.begin());
    } else {
        text += "one of ";
        bool first = true;
        for (auto v : variants) {
            if (!first) text += ", ";
            first = false;
            text += fmt::format("`{}`", v);
        }
    }
    return fail(std::move(text));
}

bool JsonReader::eof_fault() { return fail_at("EOF while parsing a value", text_.size()); }

std::expected<void, JsonError> JsonReader::result() const {
    if (failed_) return std::unexpected(error_);
    return {};
}

// Judges by the first byte alone and leaves the cursor on it, so "nope" is announced as Null and
// refused only when the literal is consumed. An empty result means that a fault is recorded, now
// or earlier.
std::optional<JsonKind> JsonReader::peek() {
    if (failed_) return std::nullopt;
    skip_ws();
    if (at_end()) {
        eof_fault();
        return std::nullopt;
    }
    const char c = text_[pos_];
    switch (c) {
        case 'n': return JsonKind::Null;
        case 't':
        case 'f': return JsonKind::Bool;
        case '"': return JsonKind::String;
        case '[': return JsonKind::Array;
        case '{': return JsonKind::Object;
        default:
            if (c == '-' || is_digit(c)) return JsonKind::Number;
            fail_at("expected value", pos_ + 1);
            return std::nullopt;
    }
}

// Compares byte by byte so that a truncated "tru" is reported as end of input and "trux" at the x.
// What follows the word is left to the next call: in "[truex]" the x fails as a missing separator.
bool JsonReader::expect_literal(std::string_view word) {
    for (char w : word) {
        if (at_end()) return eof_fault();
        if (text_[pos_] != w) return fail_at("expected ident", pos_ + 1);
        ++pos_;
    }
    return true;
}

bool JsonReader::lex_string(std::string& out) {
    // At the opening quotation mark.
    ++pos_;
    out.clear();
    while (true) {
        // Plain ASCII is gathered as a run and appended at once; the run stops at a quotation
        // mark, a backslash, a control character or a byte of a multi-byte character.
        const std::size_t run_start = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++pos_;
        }
        out.append(text_.data() + run_start, pos_ - run_start);
        if (at_end()) return fail_at("EOF while parsing a string", text_.size());
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c < 0x20) return fail_at("control character (\\u0000-\\u001F) found while parsing a string", pos_ + 1);
        if (c >= 0x80) {
            // Checked and copied as a whole sequence, so `out` does not receive half a character.
            const Utf8Step step = decode_utf8(text_, pos_);
            if (!step.valid) return fail_at("invalid UTF-8 in string", pos_ + 1);
            out.append(text_.data() + pos_, step.length);
            pos_ += step.length;
            continue;
        }
        // Escape.
        ++pos_;
        if (at_end()) return fail_at("EOF while parsing a string", text_.size());
        // The cursor is past the escape letter from here on, which is why the faults below pass
        // pos_ without adding one.
        const char e = text_[pos_++];
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const auto read_hex4 = [&](char32_t& v) {
                    // The cursor is at most the text size, so this subtraction cannot wrap.
                    if (text_.size() - pos_ < 4) return fail_at("EOF while parsing a string", text_.size());
                    v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hex_value(text_[pos_]);
                        ++pos_;
                        if (h < 0) return fail_at("invalid escape", pos_);
                        v = (v << 4) | static_cast<char32_t>(h);
                    }
                    return true;
                };
                char32_t cp = 0;
                if (!read_hex4(cp)) return false;
                // A low surrogate is legal only as the second half of a pair, and that half is
                // read below.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at("lone surrogate in hex escape", pos_);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                        return fail_at("lone surrogate in hex escape", pos_);
                    }
                    pos_ += 2;
                    char32_t low = 0;
                    if (!read_hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail_at("lone surrogate in hex escape", pos_);
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default: return fail_at("invalid escape", pos_);
        }
    }
}

// Checks the JSON grammar by hand because from_chars is laxer and would take "01". The token is a
// view into the text, which the callers convert. Callers must have peeked a number first, since
// the first byte is read without a bounds check. A fraction or exponent clears `integral`, even
// for whole values such as 1.0 or 1e2.
bool JsonReader::lex_number(std::string_view& token, bool& integral) {
    const std::size_t start = pos_;
    integral = true;
    const auto digits = [&] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        return pos_ - from;
    };
    // Separates a number cut off by the end of the text, such as "1.", from one followed by a
    // wrong byte, such as "1.x".
    const auto bad = [&] {
        if (at_end()) return fail_at("EOF while parsing a value", text_.size());
        return fail_at("invalid number", pos_ + 1);
    };
    if (text_[pos_] == '-') ++pos_;
    if (at_end()) return bad();
    if (text_[pos_] == '0') {
        ++pos_;
        // After a leading zero only a fraction, an exponent or the end of the number may follow:
        // "0.5" passes, "05" fails at the 5.
        if (pos_ < text_.size() && is_digit(text_[pos_])) return fail_at("invalid number", pos_ + 1);
    } else if (digits() == 0) {
        return bad();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        integral = false;
        ++pos_;
        if (digits() == 0) return bad();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        integral = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (digits() == 0) return bad();
    }
    token = text_.substr(start, pos_ - start);
    return true;
}

// Consumes the value while describing it, so the caller's error lands on the value's last byte. A
// syntax fault inside the value is recorded instead, and false then tells the caller not to add a
// type error.
bool JsonReader::describe_value(std::string& description) {
    const auto kind = peek();
    if (!kind) return false;
    switch (*kind) {
        case JsonKind::Null:
            if (!expect_literal("null")) return false;
            description = "null";
            return true;
        case JsonKind::Bool: {
            const bool value = text_[pos_] == 't';
            if (!expect_literal(value ? "true" : "false")) return false;
            description = value ? "boolean `true`" : "boolean `false`";
            return true;
        }
        case JsonKind::Number: {
            std::string_view token;
            bool integral = false;
            if (!lex_number(token, integral)) return false;
            description = fmt::format("{} `{}`", integral ? "integer" : "floating point", token);
            return true;
        }
        case JsonKind::String: {
            std::string s;
            if (!lex_string(s)) return false;
            // With echoing off, the error text names the type only and keeps the string's contents
            // out of messages.
            if (!echo_strings_) {
                description = "string";
                return true;
            }
            description = "string \"";
            for (char c : s) {
                // Escaped so that a quotation mark inside the string is not mistaken for the end
                // of the quoted text.
                if (c == '"' || c == '\\') description += '\\';
                description += c;
            }
            description += '"';
            return true;
        }
        case JsonKind::Array:
            if (!skip_value()) return false;
            description = "sequence";
            return true;
        case JsonKind::Object:
            if (!skip_value()) return false;
            description = "map";
            return true;
    }
    return false;
}

bool JsonReader::invalid_type_here(std::string_view expected) {
    std::string found;
    if (!describe_value(found)) return false;
    return fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

bool JsonReader::open(char bracket, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    const JsonKind wanted = bracket == '{' ? JsonKind::Object : JsonKind::Array;
    if (*kind != wanted) return invalid_type_here(expected);
    // Checked before the shift below, which needs a depth under 64. It also bounds the recursion
    // of skip_value.
    if (depth_ >= kMaxDepth) return fail_at("recursion limit exceeded", pos_ + 1);
    ++pos_;
    // An earlier sibling at this level may have left the bit set. Without clearing it, the second
    // inner array of [[1],[2]] would demand a comma before its first element.
    started_bits_ &= ~(std::uint64_t{1} << depth_);
    ++depth_;
    return true;
}

bool JsonReader::begin_object(std::string_view expected) { return open('{', expected); }
bool JsonReader::begin_array(std::string_view expected) { return open('[', expected); }

// Moves to the next item of the innermost container. False means either that the container closed
// or that a fault occurred, so callers must check ok() after their loop. For [1,2] the first call
// sets the started bit and stops at 1, the second takes the comma and stops at 2, and the third
// takes the bracket and lowers the depth.
bool JsonReader::next_in(char close, std::string_view eof_text, std::string_view sep_text) {
    if (failed_ || depth_ == 0) return false;
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    skip_ws();
    if (at_end()) return fail_at(std::string(eof_text), text_.size());
    char c = text_[pos_];
    if (c == close) {
        ++pos_;
        --depth_;
        return false;
    }
    if (started_bits_ & bit) {
        if (c != ',') return fail_at(std::string(sep_text), pos_ + 1);
        ++pos_;
        skip_ws();
        if (at_end()) return fail_at(std::string(eof_text), text_.size());
        // Looked at only after a comma, so "[]" closes normally above while "[1,]" is refused.
        if (text_[pos_] == close) return fail_at("trailing comma", pos_ + 1);
    } else {
        started_bits_ |= bit;
    }
    return true;
}

// Leaves the cursor after the colon, so the caller must read or skip the value before asking for
// the next member. `key` views the shared buffer key_, which the next key overwrites, including
// one in a nested object; use or copy it before reading the value.
bool JsonReader::next_member(std::string_view& key) {
    if (!next_in('}', "EOF while parsing an object", "expected `,` or `}`")) return false;
    if (text_[pos_] != '"') return fail_at("key must be a string", pos_ + 1);
    if (!lex_string(key_)) return false;
    skip_ws();
    if (at_end()) return fail_at("EOF while parsing an object", text_.size());
    if (text_[pos_] != ':') return fail_at("expected `:`", pos_ + 1);
    ++pos_;
    key = key_;
    return true;
}

bool JsonReader::next_element() { return next_in(']', "EOF while parsing a list", "expected `,` or `]`"); }

// Common start of the number readers: a value of another type becomes a type error, and a
// malformed number fails inside lex_number.
bool JsonReader::read_number_token(std::string_view& token, bool& integral, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != JsonKind::Number) return invalid_type_here(expected);
    return lex_number(token, integral);
}

bool JsonReader::read_f32(float& out, std::string_view expected) {
    std::string_view token;
    bool integral = false;
    if (!read_number_token(token, integral, expected)) return false;
    float value = 0.0f;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)ptr;
    // from_chars leaves `value` untouched when the number is out of range, so the substitute is
    // worked out from the token. Range alone therefore does not fail this read.
    out = ec == std::errc::result_out_of_range ? out_of_range_float(token) : value;
    return true;
}

// `max` is inclusive, and `out` is written only on success. The range check comes after the token
// is consumed, so the error quotes the whole number.
bool JsonReader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    std::string_view token;
    bool integral = false;
    if (!read_number_token(token, integral, expected)) return false;
    if (!integral) return fail(fmt::format("invalid type: floating point `{}`, expected {}", token, expected));
    // from_chars takes no minus sign for an unsigned type, so negative zero is accepted here
    // before the general refusal of negatives.
    if (token == "-0") {
        out = 0;
        return true;
    }
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Covers negatives, overflow of 64 bits and values above the caller's limit: with a limit of
    // 255, both "-1" and "256" end here.
    if (token.front() == '-' || ec != std::errc{} || ptr != token.data() + token.size() || value > max) {
        return fail(fmt::format("invalid value: integer `{}`, expected {}", token, expected));
    }
    out = value;
    return true;
}

bool JsonReader::read_u64(std::uint64_t& out, std::string_view expected) {
    return read_unsigned(out, std::numeric_limits<std::uint64_t>::max(), expected);
}

bool JsonReader::read_u8(std::uint8_t& out, std::string_view expected) {
    std::uint64_t value = 0;
    if (!read_unsigned(value, 255, expected)) return false;
    // The limit of 255 makes this narrowing lossless.
    out = static_cast<std::uint8_t>(value);
    return true;
}

bool JsonReader::read_i64(std::int64_t& out, std::string_view expected) {
    std::string_view token;
    bool integral = false;
    if (!read_number_token(token, integral, expected)) return false;
    if (!integral) return fail(fmt::format("invalid type: floating point `{}`, expected {}", token, expected));
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Signed from_chars reads the minus sign itself, so "-0" needs no special case;
    // 9223372036854775808, one above the maximum, overflows and is refused.
    if (ec != std::errc{} || ptr != token.data() + token.size()) {
        return fail(fmt::format("invalid value: integer `{}`, expected {}", token, expected));
    }
    out = value;
    return true;
}

bool JsonReader::read_bool(bool& out, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != JsonKind::Bool) return invalid_type_here(expected);
    // Set from the first letter to choose the word to match, so `out` has meaning only when the
    // call returns true.
    out = text_[pos_] == 't';
    return expect_literal(out ? "true" : "false");
}

bool JsonReader::read_string(std::string& out, std::string_view expected) {
    const auto kind = peek();
    if (!kind) return false;
    if (*kind != JsonKind::String) return invalid_type_here(expected);
    return lex_string(out);
}

// Lets a caller try for null before another type. False covers both a different value, left unread
// for the next call, and a fault, so ok() tells them apart.
bool JsonReader::take_null() {
    const auto kind = peek();
    if (!kind || *kind != JsonKind::Null) return false;
    return expect_literal("null");
}

// Returns the value's own text after checking its syntax, as a view that lives no longer than the
// input. Peeking first moves past leading whitespace, so " [1, 2] " gives "[1, 2]".
bool JsonReader::take_raw_value(std::string_view& raw) {
    if (!peek()) return false;
    const std::size_t start = pos_;
    if (!skip_value()) return false;
    raw = text_.substr(start, pos_ - start);
    return true;
}

// Parses the value in full and drops it, calling itself for nested containers, so malformed text
// is found even in parts the caller ignores.
bool JsonReader::skip_value() {
    const auto kind = peek();
    if (!kind) return false;
    switch (*kind) {
        case JsonKind::Null: return expect_literal("null");
        case JsonKind::Bool: return expect_literal(text_[pos_] == 't' ? "true" : "false");
        case JsonKind::Number: {
            std::string_view token;
            bool integral = false;
            return lex_number(token, integral);
        }
        case JsonKind::String: {
            std::string scratch;
            return lex_string(scratch);
        }
        case JsonKind::Array:
            // The kind is already known to match, so the empty expectation text does not reach a
            // message.
            if (!begin_array("")) return false;
            while (next_element()) {
                if (!skip_value()) return false;
            }
            // The loop ends on the closing bracket and on a fault alike; only the first counts as
            // success.
            return ok();
        case JsonKind::Object: {
            if (!begin_object("")) return false;
            // With no known names, each key counts as unknown, which leaves duplicate detection as
            // the set's only effect.
            FieldSet keys(std::span<const std::string_view>{});
            std::string_view key;
            while (next_member(key)) {
                // The key is registered before its value is skipped, because a nested object would
                // overwrite the buffer it views.
                if (check_skipped_keys_ && keys.take(*this, key) == FieldSet::kFault) return false;
                if (!skip_value()) return false;
            }
            return ok();
        }
    }
    return false;
}

// Call after the top-level value: the readers stop at its end, so only this check refuses the 2 in
// "1 2".
bool JsonReader::finish() {
    if (failed_) return false;
    skip_ws();
    if (!at_end()) return fail_at("trailing characters", pos_ + 1);
    return true;
}

// Returns the key's index in names_, kUnknown for a key seen first and not listed, or kFault once
// a duplicate is recorded. An index is also a bit position in seen_, so the list may hold at most
// 64 names.
std::size_t FieldSet::take(JsonReader& reader, std::string_view key) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] != key) continue;
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (seen_ & bit) {
            reader.fail_duplicate_field(key);
            return kFault;
        }
        seen_ |= bit;
        return i;
    }
    // Unlisted keys are remembered too, so a repeated one is a fault even though the caller would
    // ignore its value.
    if (!unknown_.emplace(key).second) {
        reader.fail_duplicate_field(key);
        return kFault;
    }
    return kUnknown;
}

// Reports the first absent field in the order of `required`. An earlier fault is kept, since the
// reader stores only the first.
bool FieldSet::require(JsonReader& reader, std::initializer_list<std::size_t> required) const {
    for (std::size_t index : required) {
        if (!seen(index)) return reader.fail_missing_field(names_[index]);
    }
    // A fault may have ended the member loop after the required keys were seen, so their presence
    // alone is not success.
    return reader.ok();
}

}  // namespace kavelon_base
