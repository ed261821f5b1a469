/*
 * Stores the gallery's panel switches, day grouping and filters as "key=value" fields and reads
 * them back. Decoding lays the fields over a default-constructed state in text order, so unknown
 * keys, "version" among them, are skipped.
 */
#include "kavelon_settings/gallery_ui.hpp"

#include <fmt/format.h>

#include "codecs/fields.hpp"

namespace kavelon_settings {

namespace {

// The order of entries matters: the first one supplies the word written for a value outside the
// table.
constexpr auto kOrientation = fields::words(std::pair{OrientationFilter::Portrait, "portrait"},
                                            std::pair{OrientationFilter::Landscape, "landscape"},
                                            std::pair{OrientationFilter::None, "none"});
constexpr auto kEdited = fields::words(std::pair{EditedFilter::All, "all"}, std::pair{EditedFilter::Edited, "edited"},
                                       std::pair{EditedFilter::Unedited, "unedited"});

// The filters differ on bad input. An unknown "edited" word keeps the value read so far, while
// "orientation" is reset: "orientation=portrait;orientation=x" ends as None. The period is
// replaced by whatever the parser returns for the trimmed text.
void read_field(GalleryUiState& s, std::string_view key, std::string_view raw) {
    if (key == "fullscreen") s.fullscreen = fields::flag(raw);
    else if (key == "histogram") s.histogram = fields::flag(raw);
    else if (key == "exif") s.exif = fields::flag(raw);
    else if (key == "group_by_day") s.group_by_day = fields::flag(raw);
    // Any word but the two filters shows all orientations.
    else if (key == "orientation") s.orientation = kOrientation.read(raw).value_or(OrientationFilter::None);
    else if (key == "edited") fields::take(s.edited, kEdited.read(raw));
    else if (key == "period") s.period = kavelon_domain::DatePeriod::parse(fields::trimmed(raw));
}

}  // namespace

std::expected<GalleryUiState, std::string> GalleryUiState::decode(std::string_view text) {
    GalleryUiState s;
    fields::for_each(text, [&](std::string_view key, std::string_view raw) { read_field(s, key, raw); });
    return s;
}

std::string GalleryUiState::encode(const GalleryUiState& s) {
    using fields::flag_text;
    // A missing period is written as an empty value, "period=", so the key is present either way
    // and reading hands the parser an empty text.
    return fmt::format("version=3;fullscreen={};histogram={};exif={};group_by_day={};orientation={};edited={};period={}",
                       flag_text(s.fullscreen), flag_text(s.histogram), flag_text(s.exif),
                       flag_text(s.group_by_day), kOrientation.word(s.orientation), kEdited.word(s.edited),
                       s.period ? s.period->to_string() : std::string());
}

}  // namespace kavelon_settings
