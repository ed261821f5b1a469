// The Publishing section's size line: what a profile makes of the picture,
// in what format and quality, and about how large the file gets. Worked out
// from sizes and settings alone; nothing is decoded or encoded for it.

#include <cmath>

#include "compare/panel/analysis.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_image/edited_size.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_app::compare::panel {

namespace {

using kavelon_domain::PublicationFormat;
using kavelon_domain::PublicationProfile;

std::string_view format_name(PublicationFormat format) {
    switch (format) {
        case PublicationFormat::Jpeg: return "JPEG";
        case PublicationFormat::Webp: return "WebP";
        case PublicationFormat::Png: return "PNG";
    }
    return "JPEG";
}

// PNG shows the word for lossless whatever quality is stored. For the others the fraction becomes
// a whole percentage, so 0.85 reads as 85%.
std::string quality_text(const PublicationSettings::Encoding& encoding) {
    if (encoding.format == PublicationFormat::Png) return text(i18n::keys::lossless);
    return i18n::format_decimal(static_cast<double>(encoding.quality) * 100.0, 0) + "%";
}

// These two profiles leave the picture as it is in the file, so publication_picture must not count
// the recipe's edits for them.
bool keeps_the_file(const PublicationSettings& settings) {
    return settings.profile == PublicationProfile::Original || settings.profile == PublicationProfile::TelegramFile;
}

}  // namespace

// Expects the picture's size before the profile is applied, as publication_picture returns it. The
// output size is worked out first because the byte estimate depends on it, and the text then uses
// both.
PublicationLine publication_line(const PublicationSettings& settings, ImageSize picture) {
    PublicationLine line;
    line.output = settings.output_size(picture.width, picture.height);
    line.estimate = kavelon_domain::estimate_bytes(settings, line.output.width, line.output.height);
    const auto encoding = settings.encoding();
    // Gives a line of the form "≈ 1080×1350 · JPEG · 85% · ≈size". The second ≈ marks the byte
    // count as an estimate.
    line.text = "\u2248 " + std::to_string(line.output.width) + "\u00D7" + std::to_string(line.output.height) +
                " \u00B7 " + std::string(format_name(encoding.format)) + " \u00B7 " + quality_text(encoding) +
                " \u00B7 \u2248" + kavelon_settings::labels::format_size(line.estimate);
    const auto ratio = settings.target_ratio();
    // A profile without a target ratio raises no crop warning, and the zero checks keep the
    // division below valid.
    if (ratio && picture.width != 0 && picture.height != 0) {
        const float shape = static_cast<float>(picture.width) / static_cast<float>(picture.height);
        // The tolerance ignores small differences from whole-pixel sizes. With a target of 0.8, a
        // 1080×1350 picture has shape 0.8 and gives no warning, while 3000×2000 has shape 1.5 and
        // does.
        line.crop_warning = std::fabs(shape - *ratio) > 0.01f;
    }
    return line;
}

// Gives the size publication_line should start from: the source size for profiles that keep the
// file, otherwise the size after the recipe's edits. Empty until the entry has a source size,
// which the caller must handle.
std::optional<ImageSize> publication_picture(const kavelon_edit::Entry& entry, const PublicationSettings& settings) {
    if (!entry.source_size) return std::nullopt;
    if (keeps_the_file(settings)) return entry.source_size;
    return kavelon_image::edited_size(entry.source_size->width, entry.source_size->height, entry.recipe);
}

}  // namespace kavelon_app::compare::panel
