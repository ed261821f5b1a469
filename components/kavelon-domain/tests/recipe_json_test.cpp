/*
 * Pins the JSON text of edit recipes and of the records that pair a recipe with a source version.
 * The writer is held to exact bytes, the reader to what it tolerates, what it fills in and how it
 * words and places its errors. Many inputs start from record_text(), the smallest record that
 * reads, and are changed by appending members or by with(). The reader leaves slider values and
 * rotation as they are, because bringing them into range is the separate job of normalized().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kavelon_domain/edits/recipe_record.hpp"

namespace kavelon_domain {
namespace {

// The array has all sixteen slots even for a curve without points; `len`, not the array size, says
// how many of them count.
std::string empty_curve_text() {
    std::string s = "{\"points\":[";
    for (int i = 0; i < 16; ++i) s += std::string(i ? "," : "") + "{\"x\":0.0,\"y\":0.0}";
    return s + "],\"len\":0}";
}

// The minimal text: only the required keys of a recipe.
std::string record_text(const std::string& recipe_members, const std::string& tail = "") {
    // Both arguments are pasted directly after a value, so a non-empty one has to start with its
    // own comma. The rotation must stay the first ":0," in this text, because fault cases replace
    // that match to change it.
    return "{\"recipe\":{\"rotation_quarters\":0,\"crop\":{\"x\":0,\"y\":0,\"width\":1,\"height\":1},"
           "\"brightness\":0,\"contrast\":0" +
           recipe_members + "},\"source_version\":\"v1\"" + tail + "}";
}

// `text` with the first `from` replaced by `to`.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    // Without this a pattern that no longer occurs would leave the text unchanged, and a case
    // could go on testing something other than its name says.
    if (at == std::string::npos) ADD_FAILURE() << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Gives nearly every setting a value of its own, so that two fields swapped in writing or reading
// break the comparison. The green curve gets no points, which puts an empty channel next to filled
// ones.
EditRecipe sample_recipe() {
    EditRecipe r;
    r.rotation_quarters = 2;
    r.crop = NormalizedCrop::make(0.1f, 0.2f, 0.7f, 0.6f);
    r.straighten = -3.25f;
    r.brightness = 0.1f;
    r.contrast = -0.333f;
    r.exposure = 1e-7f;
    r.highlights = 0.5f;
    r.shadows = -1.0f;
    r.white_point = 0.06f;
    r.black_point = -0.06f;
    r.saturation = 0.123456f;
    r.vibrance = 0.9f;
    r.temperature = -0.2f;
    r.tint = 0.3f;
    r.clarity = 0.7f;
    r.noise_reduction = NoiseReduction::Medium;
    r.sharpen = {0.55f, 1.2f, 0.02f};
    r.vignette = -0.15f;
    r.grain = 0.15f;
    r.curves.rgb.add_point(0.25f, 0.4f);
    r.curves.red.add_point(0.5f, 0.3f);
    r.curves.red.add_point(0.75f, 0.9f);
    r.curves.blue.add_point(0.1f, 0.05f);
    // Round trips compare for exact equality and the reader brings curves into canonical form, so
    // the recipe has to start out normalized.
    return r.normalized();
}

TEST(RecipeToJson, IdentityWritesEveryKeyInOrder) {
    const std::string curve = empty_curve_text();
    // Whole numbers keep their ".0", there is no blank between tokens, and the neutral sharpen
    // radius is 1.0, not 0.0. A new or moved key changes these bytes and has to be reflected here.
    const std::string expected =
        "{\"rotation_quarters\":0,\"crop\":{\"x\":0.0,\"y\":0.0,\"width\":1.0,\"height\":1.0},\"straighten\":0.0,"
        "\"brightness\":0.0,\"contrast\":0.0,\"exposure\":0.0,\"highlights\":0.0,\"shadows\":0.0,"
        "\"white_point\":0.0,\"black_point\":0.0,\"saturation\":0.0,\"vibrance\":0.0,\"temperature\":0.0,"
        "\"tint\":0.0,\"clarity\":0.0,\"noise_reduction\":\"Off\",\"sharpen\":{\"amount\":0.0,\"radius\":1.0,"
        "\"threshold\":0.0},\"vignette\":0.0,\"grain\":0.0,\"curves\":{\"rgb\":" +
        curve + ",\"red\":" + curve + ",\"green\":" + curve + ",\"blue\":" + curve + "}}";
    EXPECT_EQ(EditRecipe{}.to_json(), expected);
}

TEST(RecipeToJson, SameRecipeGivesSameBytes) {
    const EditRecipe r = sample_recipe();
    // Equal values must give equal bytes, so the text can depend on nothing but the recipe's
    // contents; the second check rules out a constant result.
    const EditRecipe copy = r;
    EXPECT_EQ(r.to_json(), copy.to_json());
    EXPECT_NE(r.to_json(), EditRecipe{}.to_json());
}

TEST(RecipeRecordJson, RoundTripsNormalizedRecipe) {
    // The stamp holds a quote, a backslash, a newline and Cyrillic, so it survives only if
    // escaping and reading agree.
    EditRecipeRecord rec{sample_recipe(), "rev:\"42\"\\ снимок\n"};
    const std::string text = rec.to_json();
    // find(' ') returns the first blank in the whole text. Any blank after a colon or comma would
    // come earlier than the one just before "снимок" and fail this.
    EXPECT_EQ(text.find(' '), text.find("снимок") - 1);  // only the space inside the stamp
    const auto back = EditRecipeRecord::from_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, rec);
    // Writing what was read must give the same bytes again, which also catches a number whose text
    // changes on the second pass.
    EXPECT_EQ(back->to_json(), text);
}

TEST(RecipeRecordJson, EveryPresetRoundTrips) {
    for (BuiltinPreset p : kBuiltinPresets) {
        const EditRecipeRecord rec{recipe(p), "s"};
        const auto back = EditRecipeRecord::from_json(rec.to_json());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, rec);
    }
}

TEST(RecipeRecordJson, MissingOptionalFieldsTakeIdentityValues) {
    // Only rotation, crop, brightness and contrast are present; every other setting has to come
    // from the defaults.
    const auto rec = EditRecipeRecord::from_json(record_text(""));
    ASSERT_TRUE(rec.has_value()) << rec.error().to_string();
    EXPECT_TRUE(rec->recipe.is_identity());
    // The one checked default that is not zero: a reader that zero-fills missing fields would fail
    // here.
    EXPECT_EQ(rec->recipe.sharpen.radius, 1.0f);
    EXPECT_EQ(rec->source_version, "v1");
}

TEST(RecipeRecordJson, WhitespaceKeyOrderAndUnknownKeysAreAccepted) {
    // Unknown keys are skipped at the top level, in the recipe and inside crop and sharpen,
    // whatever value they hold. That lets a text with additional settings still be read.
    const std::string text =
        " \n{ \"source_version\" : \"x\" ,\n \"future\" : {\"a\":[1,2,{\"b\":null}],\"c\":\"d\"},\r\n"
        "\"recipe\" : { \"contrast\" : 0.5e0 , \"crop\":{\"height\":1,\"width\":1,\"y\":0,\"x\":0,\"z\":true},"
        "\"brightness\":-1E-1,\"rotation_quarters\":6,\"new_slider\":[],"
        "\"sharpen\":{\"amount\":0.5,\"radius\":2,\"threshold\":0.1,\"extra\":1}} }\t\n";
    const auto rec = EditRecipeRecord::from_json(text);
    ASSERT_TRUE(rec.has_value()) << rec.error().to_string();
    EXPECT_EQ(rec->recipe.rotation_quarters, 6);  // read as read
    EXPECT_EQ(rec->recipe.contrast, 0.5f);
    EXPECT_EQ(rec->recipe.brightness, -0.1f);
    EXPECT_EQ(rec->recipe.sharpen, (SharpenSettings{0.5f, 2.0f, 0.1f}));
    // Six quarter turns are one full turn plus two, so normalizing gives 2, while the reader
    // itself kept the 6.
    EXPECT_EQ(rec->recipe.normalized().rotation_quarters, 2);
}

TEST(RecipeRecordJson, OutOfRangeValuesAreNotNormalized) {
    // A number beyond the float range is not an error: 1e50 becomes infinity with its sign kept,
    // and 1e-50 is too small and becomes 0. Callers that need finite values in range have to
    // normalize or check them after reading.
    const auto rec = EditRecipeRecord::from_json(record_text(
        ",\"grain\":-5,\"straighten\":0.001,\"exposure\":1e50,\"tint\":-1e50,\"clarity\":1e-50"));
    ASSERT_TRUE(rec.has_value()) << rec.error().to_string();
    EXPECT_EQ(rec->recipe.grain, -5.0f);
    EXPECT_EQ(rec->recipe.straighten, 0.001f);
    EXPECT_EQ(rec->recipe.exposure, std::numeric_limits<float>::infinity());
    EXPECT_EQ(rec->recipe.tint, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(rec->recipe.clarity, 0.0f);
}

TEST(RecipeRecordJson, NumbersRoundOnceToFloat) {
    // Just above the midpoint between 1 and the next float: through a double
    // it would land on the midpoint and round down to 1.
    const auto rec = EditRecipeRecord::from_json(record_text(",\"exposure\":1.0000000596046447753906251"));
    ASSERT_TRUE(rec.has_value());
    // The midpoint is 1.000000059604644775390625, and the text has one more digit, a final 1, that
    // lifts it just above. Reading straight to float therefore has to round up.
    EXPECT_EQ(rec->recipe.exposure, std::nextafter(1.0f, 2.0f));
}

TEST(RecipeRecordJson, NoiseReductionNames) {
    for (auto [name, level] : {std::pair{"Off", NoiseReduction::Off}, std::pair{"Weak", NoiseReduction::Weak},
                               std::pair{"Medium", NoiseReduction::Medium},
                               std::pair{"Strong", NoiseReduction::Strong}}) {
        const auto rec =
            EditRecipeRecord::from_json(record_text(std::string(",\"noise_reduction\":\"") + name + "\""));
        ASSERT_TRUE(rec.has_value()) << name;
        EXPECT_EQ(rec->recipe.noise_reduction, level);
    }
}

struct CurveCase {
    const char* name;
    std::string curve;
    std::uint8_t len;
    // GoogleTest finds this by argument-dependent lookup and prints the short name; without it a
    // failure would show the raw bytes of the struct.
    friend void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }
};

class RecipeCurveRecord : public ::testing::TestWithParam<CurveCase> {};

// Spaces the points by 1/20, so even twenty of them stay within 0 to 0.95 in rising order. y is a
// constant 0.5 unless `diagonal` is set, in which case x and y are printed from the same float and
// are exactly equal.
std::string points(int n, bool diagonal = false) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) / 20.0f;
        s += std::string(i ? "," : "") + "{\"x\":" + std::to_string(x) + ",\"y\":" +
             std::to_string(diagonal ? x : 0.5f) + "}";
    }
    return s + "]";
}

TEST_P(RecipeCurveRecord, ReadsCanonicalCurve) {
    const std::string empty = "{\"points\":[]}";
    // Blue is given as {} to show that a curve may leave out its points, although the channel key
    // itself is required.
    const std::string text = record_text(",\"curves\":{\"rgb\":" + GetParam().curve + ",\"red\":" + empty +
                                         ",\"green\":" + empty + ",\"blue\":{}}");
    const auto rec = EditRecipeRecord::from_json(text);
    ASSERT_TRUE(rec.has_value()) << rec.error().to_string();
    EXPECT_EQ(rec->recipe.curves.rgb.len, GetParam().len) << GetParam().name;
    EXPECT_EQ(rec->recipe.curves.blue, ToneCurve{});
}

// `len` can shorten a curve but not extend it: 3 of 16 points gives 3, while 200 with two points
// gives 2. A null `len` counts like a missing one and keeps all 4. Points on the diagonal change
// nothing and collapse to an empty curve, and twenty points are cut to sixteen. The names become
// part of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeCurveRecord,
                         ::testing::Values(CurveCase{"len3_of16", "{\"points\":" + points(16) + ",\"len\":3}", 3},
                                           CurveCase{"len200_of2", "{\"len\":200,\"points\":" + points(2) + "}", 2},
                                           CurveCase{"len_null", "{\"points\":" + points(4) + ",\"len\":null}", 4},
                                           CurveCase{"no_points", "{\"len\":5}", 0},
                                           CurveCase{"diagonal", "{\"points\":" + points(5, true) + "}", 0},
                                           CurveCase{"twenty_points", "{\"points\":" + points(20) + "}", 16}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::string text;
    std::string message;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class RecipeRecordFault : public ::testing::TestWithParam<FaultCase> {};

// The whole message is compared, not a part of it, so rewording an error in the reader means
// changing the table below.
TEST_P(RecipeRecordFault, ReportsReaderDescription) {
    const auto rec = EditRecipeRecord::from_json(GetParam().text);
    ASSERT_FALSE(rec.has_value()) << GetParam().name;
    EXPECT_EQ(rec.error().message, GetParam().message) << GetParam().name;
    EXPECT_GE(rec.error().line, 1u);
}

const std::string kCurve = "{\"points\":[]}";

// A missing field is noticed when its object closes, so the innermost one wins: point_without_y
// reports `y` although three channels are missing too. Duplicates are refused even for unknown
// keys and inside skipped values. For the rotation, 256 and -1 are integers outside 0 to 255 and
// give "invalid value", while 1.5 is the wrong kind of number and gives "invalid type". cut_short
// ends right after the comma that follows crop, so the text stops inside an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeRecordFault,
    ::testing::Values(
        FaultCase{"missing_contrast",
                  "{\"recipe\":{\"rotation_quarters\":0,\"crop\":{\"x\":0,\"y\":0,\"width\":1,\"height\":1},"
                  "\"brightness\":0},\"source_version\":\"v\"}",
                  "missing field `contrast`"},
        FaultCase{"missing_source_version", "{\"recipe\":" + EditRecipe{}.to_json() + "}",
                  "missing field `source_version`"},
        FaultCase{"missing_recipe", "{\"source_version\":\"v\"}", "missing field `recipe`"},
        FaultCase{"missing_crop_height", with(record_text(""), ",\"height\":1", ""),
                  "missing field `height`"},
        FaultCase{"missing_sharpen_threshold", record_text(",\"sharpen\":{\"amount\":0,\"radius\":1}"),
                  "missing field `threshold`"},
        FaultCase{"curves_without_blue",
                  record_text(",\"curves\":{\"rgb\":" + kCurve + ",\"red\":" + kCurve + ",\"green\":" + kCurve + "}"),
                  "missing field `blue`"},
        FaultCase{"point_without_y", record_text(",\"curves\":{\"rgb\":{\"points\":[{\"x\":0}]}}"),
                  "missing field `y`"},
        FaultCase{"duplicate_contrast", record_text(",\"contrast\":1"), "duplicate field `contrast`"},
        FaultCase{"duplicate_crop_key", with(record_text(""), "\"y\":0", "\"x\":0"),
                  "duplicate field `x`"},
        FaultCase{"duplicate_unknown_key", record_text(",\"future\":1,\"future\":2"), "duplicate field `future`"},
        FaultCase{"duplicate_in_skipped_value", record_text(",\"future\":{\"a\":1,\"a\":1}"),
                  "duplicate field `a`"},
        FaultCase{"duplicate_top_key", record_text("", ",\"source_version\":\"w\""),
                  "duplicate field `source_version`"},
        FaultCase{"rotation_256", with(record_text(""), ":0,", ":256,"),
                  "invalid value: integer `256`, expected u8"},
        FaultCase{"rotation_negative", with(record_text(""), ":0,", ":-1,"),
                  "invalid value: integer `-1`, expected u8"},
        FaultCase{"rotation_fraction", with(record_text(""), ":0,", ":1.5,"),
                  "invalid type: floating point `1.5`, expected u8"},
        FaultCase{"brightness_null", with(record_text(""), "\"brightness\":0", "\"brightness\":null"),
                  "invalid type: null, expected f32"},
        FaultCase{"exposure_string", record_text(",\"exposure\":\"0.5\""),
                  "invalid type: string \"0.5\", expected f32"},
        FaultCase{"grain_bool", record_text(",\"grain\":true"), "invalid type: boolean `true`, expected f32"},
        FaultCase{"tint_array", record_text(",\"tint\":[0]"), "invalid type: sequence, expected f32"},
        FaultCase{"noise_lower_case", record_text(",\"noise_reduction\":\"medium\""),
                  "unknown variant `medium`, expected one of `Off`, `Weak`, `Medium`, `Strong`"},
        FaultCase{"noise_number", record_text(",\"noise_reduction\":2"),
                  "invalid type: integer `2`, expected variant identifier"},
        FaultCase{"recipe_array", "{\"recipe\":[],\"source_version\":\"v\"}",
                  "invalid type: sequence, expected struct EditRecipe"},
        FaultCase{"record_string", "\"recipe\"", "invalid type: string \"recipe\", expected struct EditRecipeRecord"},
        FaultCase{"crop_null", with(record_text(""), "{\"x\":0,\"y\":0,\"width\":1,\"height\":1}", "null"),
                  "invalid type: null, expected struct NormalizedCrop"},
        FaultCase{"sharpen_number", record_text(",\"sharpen\":1"),
                  "invalid type: integer `1`, expected struct SharpenSettings"},
        FaultCase{"curves_array", record_text(",\"curves\":[]"), "invalid type: sequence, expected struct ToneCurves"},
        FaultCase{"curve_string", record_text(",\"curves\":{\"rgb\":\"\"}"),
                  "invalid type: string \"\", expected struct ToneCurveRecord"},
        FaultCase{"points_object", record_text(",\"curves\":{\"rgb\":{\"points\":{}}}"),
                  "invalid type: map, expected a sequence"},
        FaultCase{"point_number", record_text(",\"curves\":{\"rgb\":{\"points\":[1]}}"),
                  "invalid type: integer `1`, expected struct CurvePoint"},
        FaultCase{"len_negative", record_text(",\"curves\":{\"rgb\":{\"len\":-1}}"),
                  "invalid value: integer `-1`, expected u64"},
        FaultCase{"len_string", record_text(",\"curves\":{\"rgb\":{\"len\":\"3\"}}"),
                  "invalid type: string \"3\", expected u64"},
        FaultCase{"source_version_number", "{\"recipe\":" + EditRecipe{}.to_json() + ",\"source_version\":1}",
                  "invalid type: integer `1`, expected a string"},
        FaultCase{"trailing", record_text("") + " x", "trailing characters"},
        FaultCase{"two_values", record_text("") + record_text(""), "trailing characters"},
        FaultCase{"empty", "", "EOF while parsing a value"},
        FaultCase{"only_space", " \n ", "EOF while parsing a value"},
        FaultCase{"cut_short", record_text("").substr(0, record_text("").find("\"brightness\"")), "EOF while parsing an object"},
        FaultCase{"missing_colon", "{\"recipe\" {}}", "expected `:`"},
        FaultCase{"missing_comma", "{\"recipe\":" + EditRecipe{}.to_json() + " \"source_version\":\"v\"}", "expected `,` or `}`"},
        FaultCase{"trailing_comma", record_text(",\"grain\":0,"), "trailing comma"},
        FaultCase{"bad_number", record_text(",\"grain\":01"), "invalid number"},
        FaultCase{"bare_minus", record_text(",\"grain\":-"), "invalid number"},
        FaultCase{"nan_literal", record_text(",\"grain\":NaN"), "expected value"},
        FaultCase{"unquoted_key", "{recipe:1}", "key must be a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecipeRecordJson, EveryCutOfAValidTextFails) {
    const std::string text = EditRecipeRecord{sample_recipe(), "v"}.to_json();
    // Stops one byte short of the full text, whose last byte is the closing brace of the record,
    // so no prefix is complete. Zero covers the empty text.
    for (std::size_t n = 0; n < text.size(); ++n) {
        // The view ends at n but the rest of the valid text lies right behind it in memory, so a
        // reader that ignored the length would succeed and fail the test.
        const auto rec = EditRecipeRecord::from_json(std::string_view(text).substr(0, n));
        ASSERT_FALSE(rec.has_value()) << n;
        EXPECT_FALSE(rec.error().message.empty());
    }
}

TEST(RecipeRecordJson, FaultPositionCountsLinesAndColumns) {
    const std::string text =
        "{\n  \"recipe\": {\n    \"rotation_quarters\": 0,\n    \"crop\": {\"x\": 0, \"y\": 0, \"width\": 1, "
        "\"height\": 1},\n    \"brightness\": 0\n  },\n  \"source_version\": \"v\"\n}";
    const auto rec = EditRecipeRecord::from_json(text);
    ASSERT_FALSE(rec.has_value());
    EXPECT_EQ(rec.error().to_string(), "missing field `contrast` at line 6 column 3");

    const auto trailing = EditRecipeRecord::from_json(record_text("") + "\n\n  z");
    ASSERT_FALSE(trailing.has_value());
    EXPECT_EQ(trailing.error().line, 3u);
    EXPECT_EQ(trailing.error().column, 3u);
}

}  // namespace
}  // namespace kavelon_domain
