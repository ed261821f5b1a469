/*
 * Stores the export layout as one text of "key=value" fields and reads it back. Enumerations pass
 * through one word table in both directions, the root folder through root_escape, and the print
 * formats through a comma-separated list. Fields are read independently, so a bad one does not
 * disturb the rest. The capacity words are also offered to other code, next to a check for names
 * that can serve as a single folder.
 */
#include "kavelon_settings/export_layout.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "codecs/fields.hpp"
#include "codecs/root_escape.hpp"

namespace kavelon_settings {

namespace {

constexpr auto kMode = fields::words(std::pair{ExportMode::Originals, "originals"},
                                     std::pair{ExportMode::Edited, "edited"}, std::pair{ExportMode::Both, "both"});
// Shared by the layout codec and the capacity functions, so a word changed here no longer matches
// settings already stored. The first entry is also the word written for a profile outside the
// table.
constexpr auto kCapacity = fields::words(
    std::pair{CapacityProfile::Cd650, "cd650"}, std::pair{CapacityProfile::Cd700, "cd700"},
    std::pair{CapacityProfile::Dvd, "dvd"}, std::pair{CapacityProfile::Dvd9, "dvd9"},
    std::pair{CapacityProfile::Bd, "bd"}, std::pair{CapacityProfile::Custom, "custom"});
constexpr auto kVolumeFormat =
    fields::words(std::pair{VolumeFormat::Dirs, "dirs"}, std::pair{VolumeFormat::Iso, "iso"});
constexpr auto kTagRule = fields::words(std::pair{TagRule::All, "all"}, std::pair{TagRule::Enabled, "enabled"},
                                        std::pair{TagRule::First, "first"});

// Listed formats in the order they first occur; items are not trimmed.
std::vector<std::string> read_formats(std::string_view raw) {
    std::vector<std::string> out;
    fields::for_each_item(raw, ',', [&](std::string_view item) {
        // Unknown and repeated items are dropped: for two known formats a and b, "b,a,b" gives b,
        // a.
        const bool known = std::ranges::find(PRINT_FORMATS, item) != std::end(PRINT_FORMATS);
        if (known && std::ranges::find(out, item) == out.end()) out.emplace_back(item);
    });
    return out;
}

// Clamped number; a value that is not a number sets `fallback`.
template <class T>
T number_or(std::string_view raw, std::uint32_t low, std::uint32_t high, T fallback) {
    const auto n = fields::number<std::uint32_t>(raw);
    // The clamp works on 32 bits and the cast comes last: a reserve of "300" becomes 50, where
    // casting first would give 44. A number too large for 32 bits does not parse and so gives the
    // fallback, not the upper limit.
    return n ? static_cast<T>(std::clamp(*n, low, high)) : fallback;
}

// Bad values are treated by kind: an unknown word keeps the value read so far, a bad number sets
// the fallback named here, and a flag other than "1" turns off. The root is passed on untrimmed,
// so spaces at its ends survive.
void read_field(ExportLayoutSetting& s, std::string_view key, std::string_view raw) {
    if (key == "by_tags") s.by_tags = fields::flag(raw);
    else if (key == "by_orientation") s.by_orientation = fields::flag(raw);
    else if (key == "mode") fields::take(s.mode, kMode.read(raw));
    else if (key == "root") s.root = root_escape::decode(raw);
    else if (key == "volumes") s.volumes = fields::flag(raw);
    else if (key == "capacity") fields::take(s.capacity, capacity::from_token(raw));
    else if (key == "custom_mib") s.custom_mib = number_or<std::uint32_t>(raw, 0, 2'000'000, 0);
    else if (key == "reserve") s.reserve = number_or<std::uint8_t>(raw, 0, 50, 2);
    else if (key == "vol_format") fields::take(s.vol_format, kVolumeFormat.read(raw));
    else if (key == "for_print") s.for_print = fields::flag(raw);
    else if (key == "formats") s.formats = read_formats(raw);
    else if (key == "dpi") s.dpi = number_or<std::uint32_t>(raw, 1, 9600, 300);
    else if (key == "tag_rule") fields::take(s.tag_rule, kTagRule.read(raw));
    else if (key == "links") s.links = fields::flag(raw);
}

std::string join_formats(const std::vector<std::string>& formats) {
    std::string out;
    for (const auto& f : formats) {
        if (!out.empty()) out += ',';
        out += f;
    }
    return out;
}

}  // namespace

namespace capacity {

std::string_view token(CapacityProfile profile) { return kCapacity.word(profile); }

std::optional<CapacityProfile> from_token(std::string_view text) { return kCapacity.read(text); }

}  // namespace capacity

std::expected<ExportLayoutSetting, std::string> ExportLayoutSetting::decode(std::string_view text) {
    ExportLayoutSetting s;
    // Set before the fields are read, so a text without a readable "mode" gives Originals whatever
    // the struct's own default is.
    s.mode = ExportMode::Originals;
    fields::for_each(text, [&](std::string_view key, std::string_view raw) { read_field(s, key, raw); });
    return s;
}

std::string ExportLayoutSetting::encode(const ExportLayoutSetting& s) {
    using fields::flag_text;
    // The line break lands in front of the "capacity" key, where the key trimming in for_each
    // removes it again. The root has to be escaped here, since a ";" in a folder name would end
    // its field early.
    return fmt::format(
        "version=5;by_tags={};by_orientation={};mode={};root={};volumes={};\n"
        "capacity={};custom_mib={};reserve={};vol_format={};for_print={};formats={};dpi={};tag_rule={};links={}",
        flag_text(s.by_tags), flag_text(s.by_orientation), kMode.word(s.mode), root_escape::encode(s.root),
        flag_text(s.volumes), kCapacity.word(s.capacity), s.custom_mib, static_cast<unsigned>(s.reserve),
        kVolumeFormat.word(s.vol_format), flag_text(s.for_print), join_formats(s.formats), s.dpi,
        kTagRule.word(s.tag_rule), flag_text(s.links));
}

bool is_plain_folder_name(std::string_view name) {
    // "." and ".." have no separator but point at the current and the parent folder, so they need
    // their own test.
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is given because the set ends in a NUL: a view built from the pointer alone
    // would stop there and look for the two slashes only.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace kavelon_settings
