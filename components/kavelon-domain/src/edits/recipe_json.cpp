/*
 * Writes edit recipes as JSON and reads them back through a streaming reader. Writing appends to
 * one string in a fixed member order. Reading goes down from the record to the recipe and its
 * nested objects: each level pairs a name table with a callback that gets the index of the matched
 * name and stores the value. The tables, enum and slot arrays must therefore keep the same order.
 * A false result travels up through the readers, and from_json turns it into the reader's error.
 */
#include <array>
#include <string_view>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/edits/recipe_record.hpp"
#include "kavelon_domain/json_text.hpp"

namespace kavelon_domain {
namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonReader;
using kavelon_base::read_object;

// Position equals the numeric value of NoiseReduction. Both the writer and read_noise cast between
// the two, so a new level or a new order must be made in both places.
constexpr std::string_view kNoiseNames[] = {"Off", "Weak", "Medium", "Strong"};

// ---- writing ----

void key(std::string& out, std::string_view name, bool first = false) {
    // Only the first member of an object passes first = true, which leaves out the comma. Names
    // are written without escaping, so they must be plain literals.
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
}

void number(std::string& out, std::string_view name, float value) {
    key(out, name);
    append_json_f32(out, value);
}

// Writes every slot of the array, used or not, followed by len. The reader needs len to tell real
// points from the filler: a curve of two points still lists kCurveCapacity entries.
void write_curve(std::string& out, const ToneCurve& c) {
    out += "{\"points\":[";
    for (std::size_t i = 0; i < kCurveCapacity; ++i) {
        if (i != 0) out += ',';
        out += "{\"x\":";
        append_json_f32(out, c.points[i].x);
        out += ",\"y\":";
        append_json_f32(out, c.points[i].y);
        out += '}';
    }
    out += "],\"len\":";
    append_json_uint(out, c.len);
    out += '}';
}

// ---- reading ----

bool read_crop(JsonReader& r, NormalizedCrop& c) {
    static constexpr std::string_view names[] = {"x", "y", "width", "height"};
    FieldSet fields(names);
    // Parallel to names: index 2 is "width" and must point to c.width.
    float* slots[] = {&c.x, &c.y, &c.width, &c.height};
    return read_object(r, "struct NormalizedCrop", fields, [&](std::size_t i) { return r.read_f32(*slots[i]); }) &&
           fields.require(r, {0, 1, 2, 3});
}

bool read_sharpen(JsonReader& r, SharpenSettings& s) {
    static constexpr std::string_view names[] = {"amount", "radius", "threshold"};
    FieldSet fields(names);
    float* slots[] = {&s.amount, &s.radius, &s.threshold};
    return read_object(r, "struct SharpenSettings", fields, [&](std::size_t i) { return r.read_f32(*slots[i]); }) &&
           fields.require(r, {0, 1, 2});
}

// scratch belongs to the caller and holds the name only while it is being matched. Matching is
// exact, so "weak" is refused where "Weak" is accepted.
bool read_noise(JsonReader& r, NoiseReduction& n, std::string& scratch) {
    if (!r.read_string(scratch, "variant identifier")) return false;
    for (std::size_t i = 0; i < std::size(kNoiseNames); ++i) {
        if (scratch == kNoiseNames[i]) {
            n = static_cast<NoiseReduction>(i);
            return true;
        }
    }
    return r.fail_unknown_variant(scratch, {kNoiseNames[0], kNoiseNames[1], kNoiseNames[2], kNoiseNames[3]});
}

bool read_point(JsonReader& r, CurvePoint& p) {
    static constexpr std::string_view names[] = {"x", "y"};
    FieldSet fields(names);
    return read_object(r, "struct CurvePoint", fields,
                       [&](std::size_t i) { return r.read_f32(i == 0 ? p.x : p.y); }) &&
           fields.require(r, {0, 1});
}

// Gathers points and len first and builds the curve after the object ends, because the two members
// may arrive in either order. from_record then clamps, sorts and limits them.
bool read_curve(JsonReader& r, ToneCurve& curve) {
    static constexpr std::string_view names[] = {"points", "len"};
    FieldSet fields(names);
    // Only the first sixteen listed points can ever be taken.
    std::array<CurvePoint, kCurveCapacity> listed{};
    std::size_t listed_count = 0;
    std::optional<std::uint64_t> len;
    const bool ok = read_object(r, "struct ToneCurveRecord", fields, [&](std::size_t i) {
        if (i == 0) {
            if (!r.begin_array("a sequence")) return false;
            while (r.next_element()) {
                CurvePoint p;
                if (!read_point(r, p)) return false;
                // Surplus points are parsed but not stored. They still have to be read, since the
                // reader must move past them to reach the rest of the text.
                if (listed_count < kCurveCapacity) listed[listed_count++] = p;
            }
            return r.ok();
        }
        // A null length leaves len unset, as if it were absent, and from_record then uses the
        // number of points listed.
        if (r.take_null()) return true;
        std::uint64_t v = 0;
        if (!r.read_u64(v)) return false;
        len = v;
        return true;
    });
    if (!ok) return false;
    curve = ToneCurve::from_record(std::span<const CurvePoint>(listed.data(), listed_count), len);
    return true;
}

bool read_curves(JsonReader& r, ToneCurves& c) {
    static constexpr std::string_view names[] = {"rgb", "red", "green", "blue"};
    FieldSet fields(names);
    ToneCurve* slots[] = {&c.rgb, &c.red, &c.green, &c.blue};
    return read_object(r, "struct ToneCurves", fields, [&](std::size_t i) { return read_curve(r, *slots[i]); }) &&
           fields.require(r, {0, 1, 2, 3});
}

// Indices into kRecipeNames, in the same order; read_object hands them to the switch in
// read_recipe. kRecipeFieldCount must stay last because it sizes the table.
enum RecipeField : std::size_t {
    kRotation, kCrop, kStraighten, kBrightness, kContrast, kExposure, kHighlights, kShadows, kWhitePoint,
    kBlackPoint, kSaturation, kVibrance, kTemperature, kTint, kClarity, kNoise, kSharpen, kVignette, kGrain,
    kCurves, kRecipeFieldCount
};

constexpr std::string_view kRecipeNames[kRecipeFieldCount] = {
    "rotation_quarters", "crop",        "straighten", "brightness", "contrast",        "exposure", "highlights",
    "shadows",           "white_point", "black_point", "saturation", "vibrance",       "temperature", "tint",
    "clarity",           "noise_reduction", "sharpen", "vignette",   "grain",           "curves"};

// Maps an index to the plain float member it fills, and gives nullptr for the fields of other
// types.
float* float_field(EditRecipe& e, std::size_t i) {
    switch (i) {
        case kStraighten: return &e.straighten;
        case kBrightness: return &e.brightness;
        case kContrast: return &e.contrast;
        case kExposure: return &e.exposure;
        case kHighlights: return &e.highlights;
        case kShadows: return &e.shadows;
        case kWhitePoint: return &e.white_point;
        case kBlackPoint: return &e.black_point;
        case kSaturation: return &e.saturation;
        case kVibrance: return &e.vibrance;
        case kTemperature: return &e.temperature;
        case kTint: return &e.tint;
        case kClarity: return &e.clarity;
        case kVignette: return &e.vignette;
        case kGrain: return &e.grain;
        default: return nullptr;
    }
}

bool read_recipe(JsonReader& r, EditRecipe& e, std::string& scratch) {
    FieldSet fields(kRecipeNames);
    // Starts from the defaults, so a member that is absent and not required keeps its default
    // value.
    e = EditRecipe{};
    const bool ok = read_object(r, "struct EditRecipe", fields, [&](std::size_t i) {
        switch (i) {
            case kRotation: return r.read_u8(e.rotation_quarters);
            case kCrop: return read_crop(r, e.crop);
            case kNoise: return read_noise(r, e.noise_reduction, scratch);
            case kSharpen: return read_sharpen(r, e.sharpen);
            case kCurves: return read_curves(r, e.curves);
            // Dereferences without a check, so a field that is not a plain float needs its own
            // case above.
            default: return r.read_f32(*float_field(e, i));
        }
    });
    // Only these four are required; the other members may be left out. Scalar values are stored as
    // read, and bringing them into range is left to normalized().
    return ok && fields.require(r, {kRotation, kCrop, kBrightness, kContrast});
}

}  // namespace

// Adds to whatever out already holds, which lets the record's to_json embed the recipe without a
// temporary string.
void EditRecipe::append_json(std::string& out) const {
    out += '{';
    key(out, "rotation_quarters", true);
    append_json_uint(out, rotation_quarters);
    key(out, "crop");
    out += '{';
    // The first member of a nested object cannot use number(), which always writes a leading
    // comma.
    key(out, "x", true);
    append_json_f32(out, crop.x);
    number(out, "y", crop.y);
    number(out, "width", crop.width);
    number(out, "height", crop.height);
    out += '}';
    number(out, "straighten", straighten);
    number(out, "brightness", brightness);
    number(out, "contrast", contrast);
    number(out, "exposure", exposure);
    number(out, "highlights", highlights);
    number(out, "shadows", shadows);
    number(out, "white_point", white_point);
    number(out, "black_point", black_point);
    number(out, "saturation", saturation);
    number(out, "vibrance", vibrance);
    number(out, "temperature", temperature);
    number(out, "tint", tint);
    number(out, "clarity", clarity);
    key(out, "noise_reduction");
    const auto noise = static_cast<std::size_t>(noise_reduction);
    // A value outside the enumeration cannot be read back; it is written as
    // the level it is clamped to.
    append_json_string(out, kNoiseNames[noise < std::size(kNoiseNames) ? noise : std::size(kNoiseNames) - 1]);
    key(out, "sharpen");
    out += '{';
    key(out, "amount", true);
    append_json_f32(out, sharpen.amount);
    number(out, "radius", sharpen.radius);
    number(out, "threshold", sharpen.threshold);
    out += '}';
    number(out, "vignette", vignette);
    number(out, "grain", grain);
    key(out, "curves");
    out += '{';
    key(out, "rgb", true);
    write_curve(out, curves.rgb);
    key(out, "red");
    write_curve(out, curves.red);
    key(out, "green");
    write_curve(out, curves.green);
    key(out, "blue");
    write_curve(out, curves.blue);
    // Closes the curves object and then the recipe itself.
    out += "}}";
}

std::string EditRecipe::to_json() const {
    std::string out;
    // Most of the text is curve slots. A slot of zeros takes 17 characters, so four curves of
    // sixteen slots need about 1150 before the other members. Longer numbers simply make the
    // string grow.
    out.reserve(2048);
    append_json(out);
    return out;
}

std::string EditRecipeRecord::to_json() const {
    std::string out;
    // The extra 64 covers the wrapper's names and punctuation. Escapes in source_version can still
    // exceed the estimate, which costs only another allocation.
    out.reserve(2112 + source_version.size());
    out += "{\"recipe\":";
    recipe.append_json(out);
    out += ",\"source_version\":";
    append_json_string(out, source_version);
    out += '}';
    return out;
}

// Yields either a complete record or an error; a partly filled record is never returned.
std::expected<EditRecipeRecord, kavelon_base::JsonError> EditRecipeRecord::from_json(std::string_view text) {
    JsonReader r(text);
    static constexpr std::string_view names[] = {"recipe", "source_version"};
    FieldSet fields(names);
    EditRecipeRecord record;
    std::string scratch;
    const bool ok = read_object(r, "struct EditRecipeRecord", fields,
                                [&](std::size_t i) {
                                    return i == 0 ? read_recipe(r, record.recipe, scratch)
                                                  : r.read_string(record.source_version);
                                }) &&
                    fields.require(r, {0, 1}) && r.finish();
    if (!ok) return std::unexpected(r.error());
    return record;
}

}  // namespace kavelon_domain
