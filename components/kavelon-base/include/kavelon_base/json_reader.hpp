#pragma once
// A strict pull reader for the JSON texts the program stores itself.
//
// Decoders walk the text value by value, so every fault is reported with
// the line and column (both from 1; column 0 before the first character of
// a line) of the last character read. The first fault sticks: every later
// call fails at once and `error()` keeps it. Objects are read member by
// member; `FieldSet` refuses a repeated key and names the first missing one.
// Numbers are converted straight from their text, so a 32-bit float field
// is rounded once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kavelon_base {

struct JsonError {
    std::string message;  // e.g. "missing field `contrast`"
    std::size_t line = 0;
    std::size_t column = 0;

    // "<message> at line <line> column <column>"
    std::string to_string() const;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class JsonReader {
public:
    explicit JsonReader(std::string_view text);

    // Off for texts that hold secrets: a fault then describes a string
    // value it found as just "string", without its content.
    void set_echo_strings(bool echo) { echo_strings_ = echo; }

    // On by default, as stored texts need: `skip_value` refuses a key given
    // twice in an object it skips, like a decoder does. Off for answers of
    // other services, where what the caller does not use is skipped
    // whatever it holds; objects read through a FieldSet are checked still.
    void set_skipped_keys_checked(bool checked) { check_skipped_keys_ = checked; }

    bool ok() const { return !failed_; }
    const JsonError& error() const { return error_; }

    // Kind of the next value, or nothing at the end of the text (a fault)
    // or after a fault.
    std::optional<JsonKind> peek();

    // Objects: `begin_object` consumes "{" (any other value fails with
    // "invalid type: …, expected <expected>"); `next_member` reads the next
    // key and its ":" and returns true, or consumes "}" and returns false
    // (also on a fault: check `ok()`). The key stays valid until the next
    // call.
    bool begin_object(std::string_view expected);
    bool next_member(std::string_view& key);

    // Arrays, in the same way: true while another element follows.
    bool begin_array(std::string_view expected);
    bool next_element();

    // Scalars. `expected` names the wanted type in the fault's text.
    bool read_f32(float& out, std::string_view expected = "f32");
    bool read_u64(std::uint64_t& out, std::string_view expected = "u64");
    bool read_i64(std::int64_t& out, std::string_view expected = "i64");
    bool read_u8(std::uint8_t& out, std::string_view expected = "u8");
    bool read_bool(bool& out, std::string_view expected = "a boolean");
    bool read_string(std::string& out, std::string_view expected = "a string");

    // Consumes a null and returns true; leaves any other value in place.
    bool take_null();

    // Reads and drops one value of any kind.
    bool skip_value();

    // Reads one value of any kind like `skip_value` and gives its text, so a
    // record whose shape depends on a key that may come last can be read in
    // two passes.
    bool take_raw_value(std::string_view& raw);

    // Only white space may follow the value; anything else is
    // "trailing characters".
    bool finish();

    // Faults found by decoders, at the current position. Each returns false.
    bool fail(std::string message);
    bool fail_missing_field(std::string_view key);
    bool fail_duplicate_field(std::string_view key);
    // "unknown variant `x`, expected one of `A`, `B`"
    bool fail_unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants);

    // The reader's result: the error after a fault.
    std::expected<void, JsonError> result() const;

private:
    bool at_end() const { return pos_ >= text_.size(); }
    void skip_ws();
    bool fail_at(std::string message, std::size_t consumed);
    bool eof_fault();
    bool expect_literal(std::string_view word);
    bool lex_string(std::string& out);
    bool lex_number(std::string_view& token, bool& integral);
    bool invalid_type_here(std::string_view expected);
    bool describe_value(std::string& description);
    bool read_number_token(std::string_view& token, bool& integral, std::string_view expected);
    bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    bool open(char bracket, std::string_view expected);
    bool next_in(char close, std::string_view eof_text, std::string_view sep_text);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    bool failed_ = false;
    bool echo_strings_ = true;
    bool check_skipped_keys_ = true;
    JsonError error_;
    std::string key_;
    // One bit per open container: set once its first member was read.
    std::uint64_t started_bits_ = 0;
};

// Tracks the keys of one object: refuses any key seen twice, known or not,
// and finds the first missing required key, in declaration order.
class FieldSet {
public:
    // At most 64 names.
    explicit FieldSet(std::span<const std::string_view> names) : names_(names) {}

    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    static constexpr std::size_t kFault = static_cast<std::size_t>(-2);

    // The index of `key`, `kUnknown` for a key this object does not know
    // (the caller skips its value), `kFault` when the key was seen before in
    // this object (the reader has failed).
    std::size_t take(JsonReader& reader, std::string_view key);

    bool seen(std::size_t index) const { return (seen_ >> index) & 1u; }

    // Fails the reader with the first of `required` (indices) not seen.
    bool require(JsonReader& reader, std::initializer_list<std::size_t> required) const;

private:
    std::span<const std::string_view> names_;
    std::uint64_t seen_ = 0;
    // Unknown keys met so far, hashed so a text padded with many of them
    // still reads in linear time; stored texts never hold any, so this stays
    // empty and unallocated on the usual path.
    std::unordered_set<std::string> unknown_;
};

// Reads one object through `fields`: unknown keys are skipped, any repeated
// key fails, and `on_field(index)` reads the value of each known key.
template <class OnField>
bool read_object(JsonReader& reader, std::string_view expected, FieldSet& fields, OnField&& on_field) {
    if (!reader.begin_object(expected)) return false;
    std::string_view key;
    while (reader.next_member(key)) {
        const std::size_t index = fields.take(reader, key);
        if (index == FieldSet::kFault) return false;
        if (index == FieldSet::kUnknown) {
            if (!reader.skip_value()) return false;
            continue;
        }
        if (!on_field(index)) return false;
    }
    return reader.ok();
}

}  // namespace kavelon_base
