/*
 * Checks JsonReader mostly through read_pair, a small decoder that runs the usual sequence:
 * read_object hands each known key's index to a callback, FieldSet tracks which fields were seen,
 * and finish() rejects text after the value. The fault table pins exact messages and positions.
 * The later tests drive the reader by hand, where next_element or next_member must come before
 * each value. A fault is kept in the reader, so calls can be chained with && and the error read
 * once at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kavelon_base/json_reader.hpp"

namespace kavelon_base {
namespace {

struct Pair {
    std::int64_t a = 0;
    std::string b;
};

// A small two-field decoder, the way domain types use the reader.
std::expected<Pair, JsonError> read_pair(std::string_view text) {
    JsonReader r(text);
    // The order matters: the callback below and require() both refer to fields by their index
    // here, 0 for "a" and 1 for "b".
    static constexpr std::string_view names[] = {"a", "b"};
    FieldSet fields(names);
    Pair p;
    // The && chain stops at the first fault, so r.error() describes that one. Required fields are
    // checked after the object has closed, which is why a missing `b` is reported at the closing
    // brace.
    const bool ok = read_object(r, "struct Pair", fields,
                                [&](std::size_t i) { return i == 0 ? r.read_i64(p.a) : r.read_string(p.b); }) &&
                    fields.require(r, {0, 1}) && r.finish();
    if (!ok) return std::unexpected(r.error());
    return p;
}

TEST(JsonReader, ReadsObjectInAnyOrderSkippingUnknownKeys) {
    // The unknown "z" holds every kind of value, so skipping has to find its end correctly before
    // "b" can be read.
    const auto p = read_pair(R"( {"z":[1,{"q":[]},"s",true,null,-2.5e3],"b":"x","a":-7} )");
    ASSERT_TRUE(p.has_value()) << p.error().to_string();
    EXPECT_EQ(p->a, -7);
    EXPECT_EQ(p->b, "x");
}

TEST(JsonReader, SameKeyInDifferentObjectsIsFine) {
    // Repeats are judged per object: "z" inside "z", an "a" inside the skipped value and "z" in
    // two array elements do not clash with one another.
    EXPECT_TRUE(read_pair(R"({"a":1,"z":{"z":{"z":1},"a":2},"b":"","y":[{"z":1},{"z":2}]})").has_value());
}

// One bad text with the exact error it must give. The name serves as the test's suffix, so it has
// to be unique and made of letters, digits and underscores.
struct FaultCase {
    const char* name;
    std::string text;
    std::string message;
    std::size_t line;
    std::size_t column;
    // Found by GoogleTest through argument-dependent lookup, so a failing case prints its name
    // rather than its fields.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class JsonReaderFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(JsonReaderFault, ReportsMessageAndPosition) {
    const auto& c = GetParam();
    const auto p = read_pair(c.text);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), (JsonError{c.message, c.line, c.column})) << p.error().to_string();
}

// Lines count from 1, and the column is the number of bytes consumed on the line, so empty input
// gives column 0. A repeated key is reported once its colon is read: in {"a":1,"a":2} the second
// colon is byte 11. A value of the wrong kind is reported at its last byte: "1" in {"a":"1"} ends
// at byte 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderFault,
    ::testing::Values(
        FaultCase{"duplicate", R"({"a":1,"a":2})", "duplicate field `a`", 1, 11},
        FaultCase{"duplicate_unknown", R"({"z":1,"a":1,"z":2})", "duplicate field `z`", 1, 17},
        FaultCase{"duplicate_in_skipped_object", R"({"z":{"q":1,"q":2},"a":1,"b":""})", "duplicate field `q`", 1,
                  16},
        FaultCase{"missing_after_close", "{\"a\":1\n}", "missing field `b`", 2, 1},
        FaultCase{"wrong_kind", R"({"a":"1"})", "invalid type: string \"1\", expected i64", 1, 8},
        FaultCase{"escaped_in_description", R"({"a":"q\"x"})", "invalid type: string \"q\\\"x\", expected i64", 1,
                  11},
        FaultCase{"not_object", "[1]", "invalid type: sequence, expected struct Pair", 1, 3},
        FaultCase{"trailing", "{\"a\":1,\"b\":\"\"}\n ;", "trailing characters", 2, 2},
        FaultCase{"empty", "", "EOF while parsing a value", 1, 0},
        FaultCase{"eof_in_object", "{\"a\":1", "EOF while parsing an object", 1, 6},
        FaultCase{"eof_in_string", "{\"a", "EOF while parsing a string", 1, 3},
        FaultCase{"eof_after_colon", "{\"a\":", "EOF while parsing a value", 1, 5},
        FaultCase{"missing_colon", "{\"a\" 1}", "expected `:`", 1, 6},
        FaultCase{"missing_comma", "{\"a\":1 \"b\":\"\"}", "expected `,` or `}`", 1, 8},
        FaultCase{"trailing_comma", "{\"a\":1,}", "trailing comma", 1, 8},
        FaultCase{"leading_zero", "{\"a\":01}", "invalid number", 1, 7},
        FaultCase{"bare_point", "{\"a\":1.}", "invalid number", 1, 8},
        FaultCase{"plus_sign", "{\"a\":+1}", "expected value", 1, 6},
        FaultCase{"bad_literal", "{\"z\":nul}", "expected ident", 1, 9},
        FaultCase{"control_in_string", "{\"b\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string",
                  1, 8},
        FaultCase{"bad_escape", R"({"b":"\x"})", "invalid escape", 1, 8},
        FaultCase{"bad_hex", R"({"b":"\u12G4"})", "invalid escape", 1, 11},
        FaultCase{"lone_high_surrogate", R"({"b":"\ud800x"})", "lone surrogate in hex escape", 1, 12},
        FaultCase{"lone_low_surrogate", R"({"b":"\udc00"})", "lone surrogate in hex escape", 1, 12},
        FaultCase{"invalid_utf8", "{\"b\":\"\xc3\x28\"}", "invalid UTF-8 in string", 1, 7},
        FaultCase{"overlong_utf8", "{\"b\":\"\xc0\xaf\"}", "invalid UTF-8 in string", 1, 7},
        FaultCase{"key_not_string", "{a:1}", "key must be a string", 1, 2},
        FaultCase{"i64_overflow", "{\"a\":9223372036854775808}", "invalid value: integer `9223372036854775808`, expected i64", 1,
                  24},
        FaultCase{"float_for_integer", "{\"a\":1e3}", "invalid type: floating point `1e3`, expected i64", 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// With 20000 keys in one object, a duplicate check that compares each key with all earlier ones
// would need about 200 million comparisons, so this also exercises the cost of the check.
TEST(JsonReader, ManyUnknownKeysReadAndARepeatAmongThemIsFound) {
    std::string keys;
    for (int i = 0; i < 20000; ++i) keys += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The same keys stand at the top level and inside "z", which is valid because each object has
    // its own set.
    const std::string good = "{" + keys + "\"a\":1,\"z\":{" + keys + "\"q\":0},\"b\":\"x\"}";
    const auto p = read_pair(good);
    ASSERT_TRUE(p.has_value()) << p.error().to_string();
    EXPECT_EQ(p->b, "x");

    // Keys are compared as decoded text, at the top level and in a skipped object.
    const std::string top = "{" + keys + "\"a\":1,\"b\":\"\",\"k\\u0031\":2}";
    const auto repeated = read_pair(top);
    ASSERT_FALSE(repeated.has_value());
    // The text ends in `:2}`, so the colon after the repeated key is at column size - 2.
    EXPECT_EQ(repeated.error(), (JsonError{"duplicate field `k1`", 1, top.size() - 2}));
    const std::string nested = "{\"a\":1,\"z\":{" + keys + "\"k19999\":0},\"b\":\"\"}";
    const auto inner = read_pair(nested);
    ASSERT_FALSE(inner.has_value());
    EXPECT_EQ(inner.error().message, "duplicate field `k19999`");
}

// Answers of other services: what the caller skips may repeat keys at any
// depth, while the keys the caller reads through a FieldSet are still checked.
TEST(JsonReader, SkippedValuesOfAnswersMayRepeatKeys) {
    const std::string text = R"({"z":{"q":1,"q":[{"r":0,"r":{"s":1,"s":2}}]},"a":1,"b":"x"})";
    // Checking skipped keys is the default; the same text passes below once it is switched off.
    EXPECT_EQ(read_pair(text).error().message, "duplicate field `q`");
    JsonReader lenient(text);
    lenient.set_skipped_keys_checked(false);
    ASSERT_TRUE(lenient.skip_value() && lenient.finish()) << lenient.error().to_string();

    // The repeated "q" lies in a skipped value and is let through. The repeated "a" is a field of
    // the FieldSet and must still fail.
    JsonReader read(R"({"z":{"q":1,"q":2},"a":1,"a":2})");
    read.set_skipped_keys_checked(false);
    const std::string_view names[] = {"a"};
    FieldSet fields(names);
    EXPECT_FALSE(read_object(read, "struct", fields, [&](std::size_t) {
        std::int64_t a = 0;
        return read.read_i64(a);
    }));
    EXPECT_EQ(read.error().message, "duplicate field `a`");
}

TEST(JsonReader, DecodesEscapesAndSurrogatePairs) {
    const auto p = read_pair(R"({"a":0,"b":"\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00é"})");
    ASSERT_TRUE(p.has_value()) << p.error().to_string();
    EXPECT_EQ(p->b, "\"\\/\b\f\n\r\tA\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

TEST(JsonReader, DeepNestingIsRefusedNotOverflowed) {
    // The skipped value nests 100000 arrays, so a skip that recursed without a limit could exhaust
    // the stack. The 60 levels below must still be accepted.
    const std::string deep = "{\"z\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"a\":1,\"b\":\"\"}";
    const auto p = read_pair(deep);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().message, "recursion limit exceeded");
    const std::string ok = "{\"z\":" + std::string(60, '[') + std::string(60, ']') + ",\"a\":1,\"b\":\"\"}";
    EXPECT_TRUE(read_pair(ok).has_value());
}

TEST(JsonReader, NumbersConvertStraightFromText) {
    // The floats are chosen for conversion edges: 1e39 is beyond the float range and becomes
    // infinity, -1e-50 is too small and becomes negative zero, and 3.4028235e38 is the largest
    // finite float. The last integer elements probe the limits of u64 and u8.
    JsonReader r("[0.1, -0, 1e39, -1e-50, 3.4028235e38, 18446744073709551615, 255, 256, true, null, 5]");
    ASSERT_TRUE(r.begin_array("a sequence"));
    float f = 0;
    ASSERT_TRUE(r.next_element() && r.read_f32(f));
    EXPECT_EQ(f, 0.1f);
    ASSERT_TRUE(r.next_element() && r.read_f32(f));
    // -0.0f == 0.0f holds, so only signbit shows that the sign was kept.
    EXPECT_TRUE(f == 0.0f && std::signbit(f));
    ASSERT_TRUE(r.next_element() && r.read_f32(f));
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    ASSERT_TRUE(r.next_element() && r.read_f32(f));
    EXPECT_TRUE(f == 0.0f && std::signbit(f));
    ASSERT_TRUE(r.next_element() && r.read_f32(f));
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    std::uint64_t u = 0;
    ASSERT_TRUE(r.next_element() && r.read_u64(u));
    EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
    std::uint8_t b = 0;
    ASSERT_TRUE(r.next_element() && r.read_u8(b));
    EXPECT_EQ(b, 255);
    ASSERT_TRUE(r.next_element());
    EXPECT_FALSE(r.read_u8(b));
    EXPECT_EQ(r.error().message, "invalid value: integer `256`, expected u8");
    // The first fault sticks.
    bool flag = false;
    // The array still has elements left, but after a fault the reader neither advances nor
    // replaces the first error.
    EXPECT_FALSE(r.next_element());
    EXPECT_FALSE(r.read_bool(flag));
    EXPECT_EQ(r.error().message, "invalid value: integer `256`, expected u8");
    EXPECT_FALSE(r.result().has_value());
}

TEST(JsonReader, BoolsNullsAndEmptyContainers) {
    JsonReader r(" [ true , false , null , [ ] , { } ] ");
    ASSERT_TRUE(r.begin_array("x"));
    bool v = false;
    ASSERT_TRUE(r.next_element() && r.read_bool(v));
    EXPECT_TRUE(v);
    ASSERT_TRUE(r.next_element() && r.read_bool(v));
    EXPECT_FALSE(v);
    ASSERT_TRUE(r.next_element());
    EXPECT_TRUE(r.take_null());
    ASSERT_TRUE(r.next_element() && r.begin_array("x"));
    // This false consumes the inner `]`. Without that call the outer array could not go on to its
    // next element; the same holds for next_member and `}`.
    EXPECT_FALSE(r.next_element());
    ASSERT_TRUE(r.next_element() && r.begin_object("x"));
    std::string_view key;
    EXPECT_FALSE(r.next_member(key));
    EXPECT_FALSE(r.next_element());
    EXPECT_TRUE(r.finish());
    EXPECT_TRUE(r.result().has_value());
}

TEST(JsonReader, TakeNullLeavesOtherValues) {
    JsonReader r("7");
    // A false result here is not a fault: nothing is consumed and no error is set, so the number
    // can still be read.
    EXPECT_FALSE(r.take_null());
    std::int64_t v = 0;
    EXPECT_TRUE(r.read_i64(v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(r.finish());
}

TEST(JsonReader, UnknownVariantListsChoices) {
    JsonReader r("");
    // The caller reports the fault itself, so the reader needs no input. The wording changes with
    // the number of choices: "one of" appears only when there are several.
    r.fail_unknown_variant("medium", {"Off", "Weak"});
    EXPECT_EQ(r.error().message, "unknown variant `medium`, expected one of `Off`, `Weak`");
    JsonReader one("");
    one.fail_unknown_variant("x", {"Only"});
    EXPECT_EQ(one.error().message, "unknown variant `x`, expected `Only`");
}

TEST(JsonReader, HiddenStringsAreNotQuoted) {
    JsonReader r(R"("secret")");
    // Keeps the text of a string out of error messages; by default the message would quote it, as
    // in the wrong_kind case above.
    r.set_echo_strings(false);
    std::int64_t v = 0;
    EXPECT_FALSE(r.read_i64(v));
    EXPECT_EQ(r.error().message, "invalid type: string, expected i64");
}

TEST(JsonReader, RawValueIsTheWholeElementWithoutSurroundingSpace) {
    // The `]` inside the quoted string must not be taken for the end of the inner array.
    JsonReader r(R"([ {"a": [1, "]"]} , 7 ,"x"])");
    ASSERT_TRUE(r.begin_array("list"));
    std::vector<std::string> raw;
    while (r.next_element()) {
        std::string_view v;
        ASSERT_TRUE(r.take_raw_value(v));
        raw.emplace_back(v);
    }
    // next_element() returns false both at the end of the array and after a fault; ok() tells the
    // two apart.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(raw, (std::vector<std::string>{R"({"a": [1, "]"]})", "7", R"("x")"}));
    // Taking a value raw still checks it, including for repeated keys.
    JsonReader bad(R"({"a":1,"a":2})");
    std::string_view v;
    EXPECT_FALSE(bad.take_raw_value(v));
}

TEST(JsonError, TextCarriesPosition) {
    EXPECT_EQ((JsonError{"missing field `x`", 3, 14}).to_string(), "missing field `x` at line 3 column 14");
}

}  // namespace
}  // namespace kavelon_base
