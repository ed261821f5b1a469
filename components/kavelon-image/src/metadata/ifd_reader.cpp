// The TIFF structure of an EXIF block, read directly: the primary image
// directory and its Exif and GPS sub-directories, each entry checked to lie
// inside the block. Maker notes and thumbnails are never looked at, so a
// camera's large private block costs nothing.

#include <bit>
#include <string>

#include <fmt/format.h>

#include "kavelon_image/exif_data.hpp"
#include "metadata/ascii_value.hpp"
#include "metadata/exif_tags.hpp"

namespace kavelon_image::exif {

namespace {

// Values kept of a list or a text: every reading needs only the first few.
constexpr std::uint32_t kMaxElements = 16;
constexpr std::uint32_t kMaxTextBytes = 4096;

enum Type : std::uint16_t {
    Byte = 1, Ascii, Short, Long, Rational, SignedByte, Undefined, SignedShort, SignedLong, SignedRational,
    Float, Double, SubDirectory
};

std::uint32_t type_size(std::uint16_t type) {
    switch (type) {
        case Byte: case Ascii: case SignedByte: case Undefined: return 1;
        case Short: case SignedShort: return 2;
        case Long: case SignedLong: case Float: case SubDirectory: return 4;
        case Rational: case SignedRational: case Double: return 8;
        default: return 0;
    }
}

class Block {
public:
    explicit Block(std::span<const std::uint8_t> bytes) : bytes_(bytes), big_(bytes[0] == 'M') {}

    bool fits(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::uint16_t u16(std::uint64_t at) const {
        const std::uint8_t* p = bytes_.data() + at;
        return static_cast<std::uint16_t>(big_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    }
    std::uint32_t u32(std::uint64_t at) const {
        const std::uint32_t a = u16(at), b = u16(at + 2);
        return big_ ? (a << 16) | b : (b << 16) | a;
    }
    std::uint64_t u64(std::uint64_t at) const {
        const std::uint64_t a = u32(at), b = u32(at + 4);
        return big_ ? (a << 32) | b : (b << 32) | a;
    }
    const std::uint8_t* at(std::uint64_t offset) const { return bytes_.data() + offset; }

private:
    std::span<const std::uint8_t> bytes_;
    bool big_;
};

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint64_t data;  // offset of the first value
};

std::int64_t signed_value(const Block& b, std::uint16_t type, std::uint64_t at) {
    switch (type) {
        case SignedByte: return static_cast<std::int8_t>(*b.at(at));
        case SignedShort: return static_cast<std::int16_t>(b.u16(at));
        case SignedLong: return static_cast<std::int32_t>(b.u32(at));
        case Short: return b.u16(at);
        case Long: case SubDirectory: return b.u32(at);
        default: return *b.at(at);
    }
}

// Kinds without a typed form keep a text: numbers separated by spaces.
std::string other_text(const Block& b, const Entry& e, std::uint32_t n) {
    std::string text;
    const std::uint32_t size = type_size(e.type);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i) text += ' ';
        const std::uint64_t at = e.data + std::uint64_t{i} * size;
        if (e.type == SignedRational) {
            text += std::to_string(static_cast<std::int32_t>(b.u32(at))) + "/" +
                    std::to_string(static_cast<std::int32_t>(b.u32(at + 4)));
        } else if (e.type == Float) {
            text += fmt::format("{}", std::bit_cast<float>(b.u32(at)));
        } else if (e.type == Double) {
            text += fmt::format("{}", std::bit_cast<double>(b.u64(at)));
        } else {
            text += std::to_string(signed_value(b, e.type, at));
        }
    }
    return text;
}

ExifField convert(const Block& b, const Entry& e, ExifDirectory directory) {
    ExifField field{directory, e.tag, ExifKind::Other, {}, {}, {}, {}};
    const std::uint32_t size = type_size(e.type);
    const std::uint32_t n = std::min(e.count, e.type == Ascii ? kMaxTextBytes : kMaxElements);
    switch (e.type) {
        case Ascii:
            field.kind = ExifKind::Ascii;
            if (n > 0) field.strings = split_ascii({reinterpret_cast<const char*>(b.at(e.data)), n});
            break;
        case Short:
        case Long:
            field.kind = e.type == Short ? ExifKind::Short : ExifKind::Long;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint64_t at = e.data + std::uint64_t{i} * size;
                field.integers.push_back(e.type == Short ? b.u16(at) : b.u32(at));
            }
            break;
        case SignedLong:
            // Some cameras write counts and sizes signed; a positive one
            // reads as the LONG it stands for.
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::int64_t value = signed_value(b, e.type, e.data + std::uint64_t{i} * size);
                if (value <= 0) {
                    field.integers.clear();
                    break;
                }
                field.integers.push_back(static_cast<std::uint32_t>(value));
            }
            if (n > 0 && !field.integers.empty()) {
                field.kind = ExifKind::Long;
            } else {
                field.other_text = other_text(b, e, std::min(e.count, kMaxTextBytes / 4));
            }
            break;
        case Rational:
            field.kind = ExifKind::Rational;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint64_t at = e.data + std::uint64_t{i} * 8;
                field.rationals.emplace_back(b.u32(at), b.u32(at + 4));
            }
            break;
        default:
            field.other_text = other_text(b, e, std::min(e.count, kMaxTextBytes / 4));
            break;
    }
    return field;
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> block) : b_(block) {}

    std::optional<ExifData> read() {
        const std::uint32_t first = b_.u32(4);
        directory(first, ExifDirectory::Primary);
        for (const auto& [offset, dir] : {std::pair{exif_, ExifDirectory::Exif}, std::pair{gps_, ExifDirectory::Gps}}) {
            // A pointer back to a directory already read is a loop, not a directory.
            if (offset && *offset != first && !(dir == ExifDirectory::Gps && offset == exif_)) {
                directory(*offset, dir);
            }
        }
        return ExifData(std::move(fields_));
    }

private:
    // Reads the entries that lie inside the block, up to the first that
    // does not. Of a tag given twice the first counts.
    void directory(std::uint32_t offset, ExifDirectory dir) {
        if (!b_.fits(offset, 2)) return;
        const std::uint16_t count = b_.u16(offset);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t at = std::uint64_t{offset} + 2 + std::uint64_t{i} * 12;
            if (!b_.fits(at, 12)) return;
            const Entry e{b_.u16(at), b_.u16(at + 2), b_.u32(at + 4), at + 8};
            if (dir == ExifDirectory::Primary) note_pointer(e);
            if (exif_tags::is_read(dir, e.tag) && !seen(dir, e.tag)) fields_.push_back(convert(b_, located(e), dir));
        }
    }

    // The entry with `data` at its values. Values that do not lie wholly
    // inside the block, or of a type without a size, are kept as none.
    Entry located(Entry e) const {
        const std::uint64_t bytes = std::uint64_t{e.count} * type_size(e.type);
        if (bytes > 4) e.data = b_.u32(e.data);
        if (bytes == 0 || !b_.fits(e.data, bytes)) e.count = 0;
        return e;
    }

    void note_pointer(const Entry& e) {
        if (e.tag != exif_tags::ExifPointer && e.tag != exif_tags::GpsPointer) return;
        if ((e.type != Long && e.type != SignedLong && e.type != SubDirectory) || e.count == 0) return;
        auto& slot = e.tag == exif_tags::ExifPointer ? exif_ : gps_;
        if (!slot) slot = b_.u32(e.data);
    }

    bool seen(ExifDirectory dir, std::uint16_t tag) const {
        for (const auto& f : fields_) {
            if (f.directory == dir && f.tag == tag) return true;
        }
        return false;
    }

    Block b_;
    std::optional<std::uint32_t> exif_, gps_;
    std::vector<ExifField> fields_;
};

bool is_tiff_header(std::span<const std::uint8_t> b) {
    return (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42);
}

}  // namespace

std::optional<ExifData> parse_block(std::span<const std::uint8_t> block) {
    if (block.size() < 8 || block.size() > 0xFFFF'FFFFu || !is_tiff_header(block)) return std::nullopt;
    return Reader(block).read();
}

}  // namespace kavelon_image::exif
