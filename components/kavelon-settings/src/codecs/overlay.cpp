/*
 * Stores the grid overlay settings as "key=value" fields and reads them back over a
 * default-constructed value. The kind is translated by the id functions of kavelon_domain; the
 * colour and the opacity are checked here, and a value that cannot be used leaves what was there.
 */
#include "kavelon_settings/overlay_setting.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "codecs/fields.hpp"

namespace kavelon_settings {

namespace {

using kavelon_domain::OverlaySettings;

// Exactly four 8-bit parts, red, green, blue, alpha; anything else leaves
// the colour.
void read_color(OverlaySettings& s, std::string_view raw) {
    // Gathered in a local array first, so a bad part cannot leave the colour half changed:
    // "10,20,x,40" changes nothing.
    std::array<std::uint8_t, 4> color{};
    std::size_t count = 0;
    bool ok = true;
    fields::for_each_item(raw, ',', [&](std::string_view part) {
        const auto n = fields::number<std::uint8_t>(part);
        // The bound keeps a fifth part from being written past the array, while the count still
        // grows and makes the final test fail.
        if (count < color.size() && n) color[count] = *n;
        ok = ok && n.has_value();
        ++count;
    });
    if (ok && count == color.size()) s.color = color;
}

void read_field(OverlaySettings& s, std::string_view key, std::string_view raw) {
    if (key == "visible") s.visible = fields::flag(raw);
    else if (key == "kind") fields::take(s.kind, kavelon_domain::overlay_kind_from_id(fields::trimmed(raw)));
    else if (key == "color") read_color(s, raw);
    else if (key == "opacity") {
        // A written-out infinity or NaN leaves the value; digits beyond the
        // float range are a finite number and clamp like any other.
        const bool written_out = fields::trimmed(raw).find_first_of("iInN") != std::string_view::npos;
        // "1e999" comes back from decimal() as infinity and clamps to 1, and "-0.5" clamps to 0.
        // NaN needs its own test because it compares false with both bounds and would pass through
        // the clamp.
        if (const auto v = fields::decimal(raw); v && !std::isnan(*v) && !written_out) {
            s.opacity = std::clamp(*v, 0.0f, 1.0f);
        }
    }
    else if (key == "safe_areas") s.safe_areas = fields::flag(raw);
}

}  // namespace

std::expected<OverlaySettings, std::string> OverlaySetting::decode(std::string_view text) {
    OverlaySettings s;
    fields::for_each(text, [&](std::string_view key, std::string_view raw) { read_field(s, key, raw); });
    return s;
}

std::string OverlaySetting::encode(const OverlaySettings& s) {
    // Four decimals are kept, so an opacity of 0.33333 reads back as 0.3333.
    return fmt::format("visible={};kind={};color={},{},{},{};opacity={:.4f};safe_areas={}", fields::flag_text(s.visible),
                       kavelon_domain::overlay_kind_id(s.kind), unsigned{s.color[0]}, unsigned{s.color[1]},
                       unsigned{s.color[2]}, unsigned{s.color[3]},
                       s.opacity, fields::flag_text(s.safe_areas));
}

}  // namespace kavelon_settings
