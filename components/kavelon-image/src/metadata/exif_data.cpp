/*
 * Looks up parsed EXIF fields, turns a field's values into text, and joins locate_block and
 * parse_block into one call from image bytes to ExifData. A failure in either step gives nullopt.
 * Lookups scan the stored list, and integer builds on find.
 */
#include "kavelon_image/exif_data.hpp"

#include "kavelon_base/utf8.hpp"

namespace kavelon_image {

std::string ExifField::display_text() const {
    std::string out;
    switch (kind) {
        case ExifKind::Ascii:
            // The text ends at its first NUL: what cameras leave after it
            // is padding or stray bytes.
            out += '"';
            // A field without strings still yields a pair of quotes, which text_field later strips
            // to nothing.
            if (!strings.empty()) out += kavelon_base::utf8_lossy(strings.front());
            out += '"';
            break;
        case ExifKind::Short:
        case ExifKind::Long:
            for (std::size_t i = 0; i < integers.size(); ++i) {
                if (i) out += ", ";
                out += std::to_string(integers[i]);
            }
            break;
        case ExifKind::Rational:
            for (std::size_t i = 0; i < rationals.size(); ++i) {
                if (i) out += ", ";
                out += std::to_string(rationals[i].first) + "/" + std::to_string(rationals[i].second);
            }
            break;
        case ExifKind::Other:
            out = kavelon_base::utf8_lossy(other_text);
            break;
    }
    return out;
}

// Both keys must match, and the first match wins. The pointer refers into fields_, so it is valid
// no longer than this object.
const ExifField* ExifData::find(ExifDirectory directory, std::uint16_t tag) const {
    for (const auto& field : fields_) {
        if (field.tag == tag && field.directory == directory) return &field;
    }
    return nullptr;
}

std::optional<std::uint32_t> ExifData::integer(ExifDirectory directory, std::uint16_t tag) const {
    const ExifField* field = find(directory, tag);
    // Other kinds and empty lists give nullopt, so front is never called on an empty list.
    if (!field || (field->kind != ExifKind::Short && field->kind != ExifKind::Long) || field->integers.empty()) {
        return std::nullopt;
    }
    return field->integers.front();
}

namespace exif {

std::optional<ExifData> parse(std::span<const std::uint8_t> bytes) {
    const auto block = locate_block(bytes);
    if (!block) return std::nullopt;
    return parse_block(*block);
}

}  // namespace exif

}  // namespace kavelon_image
