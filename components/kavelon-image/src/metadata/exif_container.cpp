/*
 * Chooses a container walker from the first bytes of the source, then steps from header to header
 * until the EXIF payload turns up, and gives its position instead of a copy. The walkers pull a
 * few bytes at a time through ByteSource, so a large file need not be in memory, and a failed read
 * ends the search with nullopt. Each walker hands its result to checked, so a returned Range is
 * non-empty and lies inside the source. locate_block relies on that when it turns the Range into a
 * view of the caller's bytes.
 */
#include "metadata/exif_container.hpp"

#include <array>
#include <cstring>

#include "kavelon_image/exif_data.hpp"

namespace kavelon_image::exif_container {

// The length is compared with what remains after the offset, because offset + length could wrap
// for a huge offset and pass the test. A zero-length read at the very end succeeds.
bool SpanSource::read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0) std::memcpy(out, bytes_.data() + offset, length);
    return true;
}

namespace {

// Each byte is widened before the shift: a plain int would overflow when a top byte of 0x80 or
// more moves up by 24 bits.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool fits(const ByteSource& s, std::uint64_t offset, std::uint64_t length) {
    return offset <= s.size() && length <= s.size() - offset;
}

// An empty range counts as no EXIF at all, so callers never get a block without bytes.
std::optional<Range> checked(const ByteSource& s, std::uint64_t offset, std::uint64_t length) {
    if (length == 0 || !fits(s, offset, length)) return std::nullopt;
    return Range{offset, length};
}

// The number 42 is stored in the byte order that the two letters announce, so its zero byte comes
// last for II and first for MM.
bool is_tiff_header(const std::uint8_t* p) {
    return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

constexpr std::array<std::uint8_t, 6> kExifPrefix{'E', 'x', 'i', 'f', 0, 0};

std::optional<Range> find_in_jpeg(const ByteSource& s) {
    // The walk starts after the two-byte start-of-image marker that find_exif has matched.
    std::uint64_t pos = 2;
    std::uint8_t head[4];
    while (true) {
        std::uint8_t byte;
        if (!s.read(pos, 1, &byte) || byte != 0xFF) return std::nullopt;
        // Fill bytes may pad a marker.
        do {
            ++pos;
            if (!s.read(pos, 1, &byte)) return std::nullopt;
        } while (byte == 0xFF);
        const std::uint8_t marker = byte;
        ++pos;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no APP1 before the scan
        // These markers stand alone and have no length field; reading one would take the next
        // marker for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (!s.read(pos, 2, head)) return std::nullopt;
        const std::uint16_t length = be16(head);
        // The length counts its own two bytes, so a smaller value is malformed and could stall the
        // walk.
        if (length < 2) return std::nullopt;
        // Other data, such as XMP, also uses APP1, so the signature decides; a segment without it
        // is stepped over like any other.
        if (marker == 0xE1 && length >= 2 + kExifPrefix.size()) {
            std::uint8_t sig[6];
            if (s.read(pos + 2, 6, sig) && std::memcmp(sig, kExifPrefix.data(), 6) == 0) {
                // pos is still at the length field, so 2 length bytes and 6 signature bytes are
                // dropped: a length of 108 leaves a TIFF block of 100 bytes at pos + 8.
                return checked(s, pos + 8, length - 8);
            }
        }
        pos += length;
    }
}

std::optional<Range> find_in_png(const ByteSource& s) {
    std::uint64_t pos = 8;
    std::uint8_t head[8];
    while (s.read(pos, 8, head)) {
        const std::uint64_t length = be32(head);
        if (std::memcmp(head + 4, "eXIf", 4) == 0) return checked(s, pos + 8, length);
        if (std::memcmp(head + 4, "IEND", 4) == 0) return std::nullopt;
        // The 12 covers the length, type and CRC around the data: a 13-byte chunk at 8 puts the
        // next one at 33. The 64-bit sum cannot wrap from one 32-bit length.
        pos += 12 + length;
    }
    return std::nullopt;
}

std::optional<Range> find_in_webp(const ByteSource& s) {
    // The first chunk follows the RIFF tag, the file size and the WEBP tag, four bytes each.
    std::uint64_t pos = 12;
    std::uint8_t head[8];
    while (s.read(pos, 8, head)) {
        const std::uint64_t length = le32(head + 4);
        if (std::memcmp(head, "EXIF", 4) == 0) {
            // Some writers keep the JPEG-style "Exif\0\0" in front of the TIFF header.
            std::uint8_t sig[6];
            if (length >= 6 && s.read(pos + 8, 6, sig) && std::memcmp(sig, kExifPrefix.data(), 6) == 0) {
                return checked(s, pos + 14, length - 6);
            }
            return checked(s, pos + 8, length);
        }
        // Chunks are padded to an even size and the pad byte is not in the length: 5 data bytes
        // advance pos by 8 + 5 + 1 = 14.
        pos += 8 + length + (length & 1);
    }
    return std::nullopt;
}

// ISO base media file format (HEIF, AVIF): the "Exif" item of the meta box,
// located through its item info and item location boxes.
struct BoxHeader {
    std::uint64_t start;    // offset of the payload
    std::uint64_t end;      // one past the last payload byte
    std::uint8_t type[4];
};

// Reads a box header at pos and requires the whole box to end by limit, which for a child is the
// end of its parent. Sibling loops continue from the returned end.
std::optional<BoxHeader> read_box(const ByteSource& s, std::uint64_t pos, std::uint64_t limit) {
    std::uint8_t h[16];
    if (pos + 8 > limit || !s.read(pos, 8, h)) return std::nullopt;
    std::uint64_t size = be32(h);
    std::uint64_t header = 8;
    // A size of 1 means the real size follows as 64 bits, making the header 16 bytes; a size of 0
    // means the box runs to the limit.
    if (size == 1) {
        if (pos + 16 > limit || !s.read(pos + 8, 8, h + 8)) return std::nullopt;
        size = (std::uint64_t{be32(h + 8)} << 32) | be32(h + 12);
        header = 16;
    } else if (size == 0) {
        size = limit - pos;
    }
    // A size below the header length would put the end before the payload, and a zero advance
    // would loop forever. The subtraction cannot wrap, since pos + 8 has been checked against
    // limit.
    if (size < header || size > limit - pos) return std::nullopt;
    BoxHeader box{pos + header, pos + size, {}};
    std::memcpy(box.type, h + 4, 4);
    return box;
}

// Reads consecutive big-endian fields without passing the end of one box. It keeps a reference, so
// the source must outlive it.
class Cursor {
public:
    Cursor(const ByteSource& s, std::uint64_t pos, std::uint64_t end) : s_(s), pos_(pos), end_(end) {}
    bool uint(std::size_t width, std::uint64_t& out) {
        out = 0;
        // A zero-width field reads as 0 and takes no bytes, which item_extent needs for the fields
        // an iloc box leaves out.
        if (width == 0) return true;
        std::uint8_t b[8];
        if (width > 8 || pos_ + width > end_ || !s_.read(pos_, width, b)) return false;
        for (std::size_t i = 0; i < width; ++i) out = (out << 8) | b[i];
        pos_ += width;
        return true;
    }
    bool skip(std::uint64_t n) {
        if (n > end_ - pos_) return false;
        pos_ += n;
        return true;
    }
    std::uint64_t pos() const { return pos_; }

private:
    const ByteSource& s_;
    std::uint64_t pos_;
    std::uint64_t end_;
};

std::optional<std::uint64_t> exif_item_id(const ByteSource& s, const BoxHeader& iinf) {
    Cursor c(s, iinf.start, iinf.end);
    std::uint64_t version_flags, count;
    // Version 0 stores the entry count in 16 bits, later versions in 32.
    if (!c.uint(4, version_flags) || !c.uint((version_flags >> 24) == 0 ? 2 : 4, count)) return std::nullopt;
    std::uint64_t pos = c.pos();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto infe = read_box(s, pos, iinf.end);
        if (!infe) return std::nullopt;
        // The position moves on before the entry is examined, so each continue below skips just
        // this entry.
        pos = infe->end;
        if (std::memcmp(infe->type, "infe", 4) != 0) continue;
        Cursor e(s, infe->start, infe->end);
        std::uint64_t vf, id, protection;
        if (!e.uint(4, vf)) continue;
        const auto version = vf >> 24;
        // Entries before version 2 carry no four-letter item type to compare.
        if (version < 2) continue;
        std::uint8_t type[4];
        if (!e.uint(version == 2 ? 2 : 4, id) || !e.uint(2, protection) || !s.read(e.pos(), 4, type)) continue;
        if (std::memcmp(type, "Exif", 4) == 0) return id;
    }
    return std::nullopt;
}

std::optional<Range> item_extent(const ByteSource& s, const BoxHeader& iloc, std::uint64_t wanted) {
    Cursor c(s, iloc.start, iloc.end);
    std::uint64_t vf, sizes1, sizes2, count;
    if (!c.uint(4, vf) || !c.uint(1, sizes1) || !c.uint(1, sizes2)) return std::nullopt;
    const auto version = vf >> 24;
    // Each nibble is a field width in bytes: 0x44 means 4-byte offsets and 4-byte lengths.
    const std::size_t offset_size = sizes1 >> 4, length_size = sizes1 & 15, base_size = sizes2 >> 4;
    const std::size_t index_size = (version == 1 || version == 2) ? (sizes2 & 15) : 0;
    if (!c.uint(version < 2 ? 2 : 4, count)) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t id, method = 0, data_ref, base, extents;
        if (!c.uint(version < 2 ? 2 : 4, id)) return std::nullopt;
        if ((version == 1 || version == 2) && !c.uint(2, method)) return std::nullopt;
        if (!c.uint(2, data_ref) || !c.uint(base_size, base) || !c.uint(2, extents)) return std::nullopt;
        std::optional<Range> first;
        // Extents of zero-width fields take no bytes: one stands for all, so
        // a crafted count cannot make this loop spin.
        if (index_size + offset_size + length_size == 0 && extents > 1) extents = 1;
        // Extents are read for unwanted items too, because records vary in size and the next one
        // starts where these end.
        for (std::uint64_t e = 0; e < extents; ++e) {
            std::uint64_t index, offset, length;
            if (!c.uint(index_size, index) || !c.uint(offset_size, offset) || !c.uint(length_size, length)) {
                return std::nullopt;
            }
            if (e == 0) first = Range{base + offset, length};
        }
        // An item in several extents is refused as well, since one Range can describe only one
        // continuous run.
        if (id != wanted) continue;
        // Only items stored at a file offset in this file can be read.
        if ((method & 15) != 0 || data_ref != 0 || extents != 1 || !first) return std::nullopt;
        return first;
    }
    return std::nullopt;
}

std::optional<Range> find_in_bmff(const ByteSource& s) {
    std::uint64_t pos = 0;
    const std::uint64_t size = s.size();
    while (auto box = read_box(s, pos, size)) {
        pos = box->end;
        if (std::memcmp(box->type, "meta", 4) != 0) continue;
        std::optional<BoxHeader> iinf, iloc;
        // meta starts with four bytes of version and flags, so its children begin after them.
        std::uint64_t p = box->start + 4;
        while (const auto child = read_box(s, p, box->end)) {
            if (std::memcmp(child->type, "iinf", 4) == 0) iinf = child;
            if (std::memcmp(child->type, "iloc", 4) == 0) iloc = child;
            p = child->end;
        }
        if (!iinf || !iloc) return std::nullopt;
        const auto id = exif_item_id(s, *iinf);
        if (!id) return std::nullopt;
        const auto item = item_extent(s, *iloc, *id);
        if (!item || item->length < 4 || !fits(s, item->offset, item->length)) return std::nullopt;
        // The item starts with the offset of the TIFF header inside the rest.
        std::uint8_t h[4];
        if (!s.read(item->offset, 4, h)) return std::nullopt;
        // With an item of 100 bytes and a value of 6, the TIFF header is 4 + 6 = 10 bytes in and
        // the block is 90 bytes long.
        const std::uint64_t skip = be32(h);
        if (skip > item->length - 4) return std::nullopt;
        return checked(s, item->offset + 4 + skip, item->length - 4 - skip);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Range> find_exif(const ByteSource& s) {
    std::uint8_t head[12];
    if (!s.read(0, sizeof head, head)) {
        // A source of 4 to 11 bytes may still be a bare TIFF block, so four bytes suffice; the
        // rest is zeroed to keep the comparisons below on defined data.
        if (!s.read(0, 4, head)) return std::nullopt;
        std::memset(head + 4, 0, 8);
    }
    if (head[0] == 0xFF && head[1] == 0xD8) return find_in_jpeg(s);
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return find_in_png(s);
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return find_in_webp(s);
    // A bare TIFF file is its own block, as its offsets count from the first byte.
    if (is_tiff_header(head)) return checked(s, 0, s.size());
    if (std::memcmp(head + 4, "ftyp", 4) == 0) return find_in_bmff(s);
    return std::nullopt;
}

}  // namespace kavelon_image::exif_container

namespace kavelon_image::exif {

// The result is a view into the argument, so the caller's bytes must outlive it.
std::optional<std::span<const std::uint8_t>> locate_block(std::span<const std::uint8_t> bytes) {
    const exif_container::SpanSource source(bytes);
    const auto range = exif_container::find_exif(source);
    if (!range) return std::nullopt;
    return bytes.subspan(range->offset, range->length);
}

}  // namespace kavelon_image::exif
