/*
 * Decodes a raw EXIF block with exiv2 and turns the result into the project's own ExifData, so two
 * readings can be compared as the same type. exiv2_parse_block runs the decode, asks
 * exiv2_directory where each datum belongs, drops those it does not place, and has exiv2_field
 * convert the rest in the order exiv2 holds them. A failure, thrown exceptions included, comes
 * back as nullopt.
 */
#pragma once
// The fields of an EXIF block as the exiv2 library reads them, for tests
// that check our own reader gives the same readings.

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_image/exif_data.hpp"
#include "metadata/ascii_value.hpp"

namespace kavelon_test {

// Learns exiv2's numeric directory ids from one known key per group, once per process, so no id is
// hard-coded here. Any other directory, such as the thumbnail's, gives nullopt.
inline std::optional<kavelon_image::ExifDirectory> exiv2_directory(int ifd) {
    static const int primary = Exiv2::ExifKey("Exif.Image.Make").ifdId();
    static const int exif = Exiv2::ExifKey("Exif.Photo.FNumber").ifdId();
    static const int gps = Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude").ifdId();
    if (ifd == primary) return kavelon_image::ExifDirectory::Primary;
    if (ifd == exif) return kavelon_image::ExifDirectory::Exif;
    if (ifd == gps) return kavelon_image::ExifDirectory::Gps;
    return std::nullopt;
}

// The kind stays Other unless a branch fills one of the typed lists, and other_text is filled only
// when it does stay Other. A value whose class does not match its type id makes the reference
// dynamic_cast throw, which exiv2_parse_block turns into nullopt.
inline kavelon_image::ExifField exiv2_field(const Exiv2::Exifdatum& datum, kavelon_image::ExifDirectory dir) {
    using kavelon_image::ExifKind;
    kavelon_image::ExifField field{dir, datum.tag(), ExifKind::Other, {}, {}, {}, {}};
    const Exiv2::Value& value = datum.value();
    switch (datum.typeId()) {
        case Exiv2::asciiString:
            field.kind = ExifKind::Ascii;
            field.strings = kavelon_image::exif::split_ascii(dynamic_cast<const Exiv2::AsciiValue&>(value).value_);
            break;
        case Exiv2::unsignedShort: {
            field.kind = ExifKind::Short;
            const auto& v = dynamic_cast<const Exiv2::ValueType<std::uint16_t>&>(value).value_;
            field.integers.assign(v.begin(), v.end());
            break;
        }
        case Exiv2::unsignedLong: {
            field.kind = ExifKind::Long;
            const auto& v = dynamic_cast<const Exiv2::ValueType<std::uint32_t>&>(value).value_;
            field.integers.assign(v.begin(), v.end());
            break;
        }
        case Exiv2::signedLong: {
            // A positive signed count or size reads as the LONG it stands for.
            const auto& v = dynamic_cast<const Exiv2::ValueType<std::int32_t>&>(value).value_;
            // The empty check is needed because all_of is true for an empty range. {3, 5} becomes
            // a Long, while {3, -1} or {0} stays Other and keeps its text.
            if (!v.empty() && std::all_of(v.begin(), v.end(), [](std::int32_t x) { return x > 0; })) {
                field.kind = ExifKind::Long;
                field.integers.assign(v.begin(), v.end());
            } else {
                field.other_text = value.toString();
            }
            break;
        }
        case Exiv2::unsignedRational: {
            field.kind = ExifKind::Rational;
            const auto& v = dynamic_cast<const Exiv2::URationalValue&>(value).value_;
            field.rationals.assign(v.begin(), v.end());
            break;
        }
        default:
            field.other_text = value.toString();
            break;
    }
    return field;
}

// Every field of the primary image's three directories, or nothing when
// the library cannot read the block.
inline std::optional<kavelon_image::ExifData> exiv2_parse_block(std::span<const std::uint8_t> block) {
    // A TIFF header alone takes 8 bytes: byte order, magic number and the offset of the first
    // directory.
    if (block.size() < 8) return std::nullopt;
    try {
        // The level is global to exiv2, so its log stays muted after this call returns.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::ExifData parsed;
        if (Exiv2::ExifParser::decode(parsed, block.data(), static_cast<std::uint32_t>(block.size())) ==
            Exiv2::invalidByteOrder) {
            return std::nullopt;
        }
        std::vector<kavelon_image::ExifField> fields;
        for (const auto& datum : parsed) {
            if (const auto dir = exiv2_directory(datum.ifdId())) fields.push_back(exiv2_field(datum, *dir));
        }
        return kavelon_image::ExifData(std::move(fields));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kavelon_test
