/*
 * Writes the state of the comparison view as one text of "key=value" fields and reads it back.
 * Decoding starts from a default-constructed state and applies the fields in text order, so a
 * missing or unknown key changes nothing and a later field is applied over an earlier one. The
 * "version" field is written, but reading matches no such key.
 */
#include "kavelon_settings/compare_ui.hpp"

#include <fmt/format.h>

#include "codecs/fields.hpp"

namespace kavelon_settings {

namespace {

std::string_view edit_text(EditPanelMode mode) {
    switch (mode) {
        case EditPanelMode::Shown: return "1";
        case EditPanelMode::Hidden: return "0";
        default: return "auto";
    }
}

EditPanelMode read_edit(std::string_view raw) {
    const std::string_view text = fields::trimmed(raw);
    if (text == "1") return EditPanelMode::Shown;
    if (text == "0") return EditPanelMode::Hidden;
    // Any other word, the written "auto" included, means Automatic, even after an earlier
    // "edit=1".
    return EditPanelMode::Automatic;
}

void read_field(CompareUiState& s, std::string_view key, std::string_view raw) {
    if (key == "fullscreen") s.fullscreen = fields::flag(raw);
    else if (key == "side") {
        // The range is checked before the cast, so no value outside 0 to 2 becomes an enumerator.
        // Both "3" and "300" leave the side as it was: the second does not even fit in 8 bits.
        if (const auto n = fields::number<std::uint8_t>(raw); n && *n <= 2) s.side = static_cast<EditPanelSide>(*n);
    }
    else if (key == "edit") s.edit = read_edit(raw);
    else if (key == "view") s.view = fields::flag(raw);
    else if (key == "edit_all") s.edit_all = fields::flag(raw);
    else if (key == "crop") s.crop = fields::flag(raw);
    else if (key == "exif") s.exif = fields::flag(raw);
    else if (key == "histogram") s.histogram = fields::flag(raw);
}

}  // namespace

std::expected<CompareUiState, std::string> CompareUiState::decode(std::string_view text) {
    CompareUiState s;
    fields::for_each(text, [&](std::string_view key, std::string_view raw) { read_field(s, key, raw); });
    return s;
}

std::string CompareUiState::encode(const CompareUiState& s) {
    using fields::flag_text;
    return fmt::format("version=2;fullscreen={};side={};edit={};view={};edit_all={};crop={};exif={};histogram={}",
                       flag_text(s.fullscreen), static_cast<unsigned>(s.side), edit_text(s.edit),
                       flag_text(s.view), flag_text(s.edit_all), flag_text(s.crop), flag_text(s.exif),
                       flag_text(s.histogram));
}

}  // namespace kavelon_settings
