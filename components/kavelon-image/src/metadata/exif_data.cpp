#include "kavelon_image/exif_data.hpp"

#include <exiv2/exiv2.hpp>

#include <mutex>

#include "kavelon_base/log.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_image {

namespace {

struct IfdIds {
    int primary;
    int exif;
    int gps;
};

// exiv2 keeps its IFD numbering private; learn it from keys once.
const IfdIds& ifd_ids() {
    static const IfdIds ids = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return IfdIds{Exiv2::ExifKey("Exif.Image.Make").ifdId(), Exiv2::ExifKey("Exif.Photo.FNumber").ifdId(),
                      Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude").ifdId()};
    }();
    return ids;
}

std::optional<ExifDirectory> directory_of(int ifd) {
    const auto& ids = ifd_ids();
    if (ifd == ids.primary) return ExifDirectory::Primary;
    if (ifd == ids.exif) return ExifDirectory::Exif;
    if (ifd == ids.gps) return ExifDirectory::Gps;
    return std::nullopt;
}

// The strings of an ASCII value: split at NUL, without the empty piece a
// final terminator leaves.
std::vector<std::string> split_ascii(const std::string& raw) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto nul = raw.find('\0', start);
        if (nul == std::string::npos) {
            out.emplace_back(raw.substr(start));
            break;
        }
        out.emplace_back(raw.substr(start, nul - start));
        start = nul + 1;
    }
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

ExifField convert(const Exiv2::Exifdatum& datum, ExifDirectory directory) {
    ExifField field{directory, datum.tag(), ExifKind::Other, {}, {}, {}, {}};
    const Exiv2::Value& value = datum.value();
    switch (datum.typeId()) {
        case Exiv2::asciiString:
            field.kind = ExifKind::Ascii;
            if (const auto* ascii = dynamic_cast<const Exiv2::AsciiValue*>(&value)) {
                field.strings = split_ascii(ascii->value_);
            }
            break;
        case Exiv2::unsignedShort:
            field.kind = ExifKind::Short;
            if (const auto* shorts = dynamic_cast<const Exiv2::ValueType<std::uint16_t>*>(&value)) {
                field.integers.assign(shorts->value_.begin(), shorts->value_.end());
            }
            break;
        case Exiv2::unsignedLong:
            field.kind = ExifKind::Long;
            if (const auto* longs = dynamic_cast<const Exiv2::ValueType<std::uint32_t>*>(&value)) {
                field.integers.assign(longs->value_.begin(), longs->value_.end());
            }
            break;
        case Exiv2::unsignedRational:
            field.kind = ExifKind::Rational;
            if (const auto* rationals = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
                field.rationals.assign(rationals->value_.begin(), rationals->value_.end());
            }
            break;
        default:
            field.other_text = value.toString();
            break;
    }
    return field;
}

}  // namespace

std::string ExifField::display_text() const {
    std::string out;
    switch (kind) {
        case ExifKind::Ascii:
            // The text ends at its first NUL: what cameras leave after it
            // is padding or stray bytes.
            out += '"';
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

const ExifField* ExifData::find(ExifDirectory directory, std::uint16_t tag) const {
    for (const auto& field : fields_) {
        if (field.tag == tag && field.directory == directory) return &field;
    }
    return nullptr;
}

std::optional<std::uint32_t> ExifData::integer(ExifDirectory directory, std::uint16_t tag) const {
    const ExifField* field = find(directory, tag);
    if (!field || (field->kind != ExifKind::Short && field->kind != ExifKind::Long) || field->integers.empty()) {
        return std::nullopt;
    }
    return field->integers.front();
}

namespace exif {

std::optional<ExifData> parse_block(std::span<const std::uint8_t> block) {
    if (block.size() < 8 || block.size() > 0xFFFF'FFFFu) return std::nullopt;
    try {
        (void)ifd_ids();
        Exiv2::ExifData parsed;
        const auto order = Exiv2::ExifParser::decode(parsed, block.data(), static_cast<std::uint32_t>(block.size()));
        if (order == Exiv2::invalidByteOrder) return std::nullopt;
        std::vector<ExifField> fields;
        fields.reserve(parsed.count());
        for (const auto& datum : parsed) {
            if (const auto directory = directory_of(datum.ifdId())) fields.push_back(convert(datum, *directory));
        }
        return ExifData(std::move(fields));
    } catch (const std::exception& e) {
        LOG_DEBUG("exif", "EXIF block not readable: {}", e.what());
    } catch (...) {
        LOG_DEBUG("exif", "EXIF block not readable");
    }
    return std::nullopt;
}

std::optional<ExifData> parse(std::span<const std::uint8_t> bytes) {
    const auto block = locate_block(bytes);
    if (!block) return std::nullopt;
    return parse_block(*block);
}

}  // namespace exif

}  // namespace kavelon_image
