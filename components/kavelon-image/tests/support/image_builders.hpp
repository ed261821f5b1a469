/*
 * Produces test inputs as byte vectors in two stages: the encoders make plain images from pixels,
 * and the *_with_exif functions splice a TIFF block into such a file, or wrap it in a new one for
 * ISO-BMFF. ExifBuilder collects entries through chained calls and lays them out in build(), which
 * leaves the builder unchanged and can be called again. The containers do not inspect the block,
 * so a malformed one passes through as it is. Lengths, offsets and checksums are computed here by
 * hand, each in the byte order its format demands.
 */
#pragma once
// Builds small images and EXIF blocks in memory for tests and benchmarks:
// a TIFF-structured EXIF block from a list of fields, and JPEG, PNG, WebP
// and ISO-BMFF containers that carry it.

#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kavelon_test {

using Bytes = std::vector<std::uint8_t>;

enum class Ifd { Primary, Exif, Gps, Thumbnail };

// One directory entry before layout. The count is in units of the type, not bytes: one RATIONAL
// has count 1 and 8 bytes of data.
struct Entry {
    Ifd ifd;
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
    std::uint32_t count;
    Bytes data;  // little- or big-endian as the block is written (see ExifBuilder)
};

// The byte order is fixed at construction because the adding methods serialize their values at
// once, long before build() writes the header that announces it.
class ExifBuilder {
public:
    explicit ExifBuilder(bool big_endian = false) : big_(big_endian) {}

    // The count includes the terminating NUL when there is one: "abc" gives count 4, or 3 with
    // terminate false.
    ExifBuilder& ascii(Ifd ifd, std::uint16_t tag, const std::string& text, bool terminate = true) {
        Bytes d(text.begin(), text.end());
        if (terminate) d.push_back(0);
        entries_.push_back({ifd, tag, 2, static_cast<std::uint32_t>(d.size()), d});
        return *this;
    }
    ExifBuilder& shorts(Ifd ifd, std::uint16_t tag, std::vector<std::uint16_t> values) {
        Bytes d;
        for (auto v : values) put16(d, v);
        entries_.push_back({ifd, tag, 3, static_cast<std::uint32_t>(values.size()), d});
        return *this;
    }
    ExifBuilder& longs(Ifd ifd, std::uint16_t tag, std::vector<std::uint32_t> values) {
        Bytes d;
        for (auto v : values) put32(d, v);
        entries_.push_back({ifd, tag, 4, static_cast<std::uint32_t>(values.size()), d});
        return *this;
    }
    ExifBuilder& rationals(Ifd ifd, std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values) {
        Bytes d;
        for (auto [n, den] : values) {
            put32(d, n);
            put32(d, den);
        }
        entries_.push_back({ifd, tag, 5, static_cast<std::uint32_t>(values.size()), d});
        return *this;
    }
    // Takes count and data as given, without checking one against the other, so a test can build
    // entries that disagree. The data must already be in the builder's byte order.
    ExifBuilder& raw(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, Bytes data) {
        entries_.push_back({ifd, tag, type, count, std::move(data)});
        return *this;
    }

    // The TIFF block: header, IFD0 (with pointers to the Exif and GPS
    // directories when they have fields), optionally IFD1.
    Bytes build() const {
        Bytes out;
        if (big_) {
            out = {'M', 'M', 0, 42};
        } else {
            out = {'I', 'I', 42, 0};
        }
        // IFD0 starts right after the 8-byte header.
        put32(out, 8);
        const auto of = [&](Ifd ifd) {
            std::vector<Entry> v;
            for (const auto& e : entries_)
                if (e.ifd == ifd) v.push_back(e);
            return v;
        };
        auto ifd0 = of(Ifd::Primary);
        const auto exif = of(Ifd::Exif), gps = of(Ifd::Gps), thumb = of(Ifd::Thumbnail);
        // Placeholders for the sub-directory pointers, patched below.
        if (!exif.empty()) ifd0.push_back({Ifd::Primary, 0x8769, 4, 1, Bytes(4)});
        if (!gps.empty()) ifd0.push_back({Ifd::Primary, 0x8825, 4, 1, Bytes(4)});
        // TIFF wants the tags of a directory in ascending order, and the pointer entries were
        // appended last. Only IFD0 is sorted; the other directories keep the order in which their
        // entries were added.
        std::sort(ifd0.begin(), ifd0.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

        // Positions in out of the 4-byte slots to patch. A directory's offset is known only once
        // everything ahead of it has been written, so each slot is filled just before its
        // directory is appended.
        std::size_t exif_ptr = 0, gps_ptr = 0, next_ptr = 0;
        write_ifd(out, ifd0, &exif_ptr, &gps_ptr, &next_ptr);
        if (!thumb.empty()) {
            patch32(out, next_ptr, static_cast<std::uint32_t>(out.size()));
            write_ifd(out, thumb, nullptr, nullptr, nullptr);
        }
        if (!exif.empty()) {
            patch32(out, exif_ptr, static_cast<std::uint32_t>(out.size()));
            write_ifd(out, exif, nullptr, nullptr, nullptr);
        }
        if (!gps.empty()) {
            patch32(out, gps_ptr, static_cast<std::uint32_t>(out.size()));
            write_ifd(out, gps, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    void put16(Bytes& d, std::uint16_t v) const {
        if (big_) {
            d.push_back(v >> 8);
            d.push_back(v & 0xFF);
        } else {
            d.push_back(v & 0xFF);
            d.push_back(v >> 8);
        }
    }
    // The halves are swapped as well as the bytes inside them: 0x12345678 is written 12 34 56 78
    // big-endian and 78 56 34 12 little-endian.
    void put32(Bytes& d, std::uint32_t v) const {
        if (big_) {
            put16(d, v >> 16);
            put16(d, v & 0xFFFF);
        } else {
            put16(d, v & 0xFFFF);
            put16(d, v >> 16);
        }
    }
    // Overwrites four bytes already in d, so at + 4 must not exceed its size.
    void patch32(Bytes& d, std::size_t at, std::uint32_t v) const {
        Bytes tmp;
        put32(tmp, v);
        std::memcpy(d.data() + at, tmp.data(), 4);
    }
    // Appends one directory followed by its out-of-line values. Offsets are positions in out, so
    // out must begin with the TIFF header. The pointer arguments report where slots lie for later
    // patching, and null means the caller does not need them.
    void write_ifd(Bytes& out, const std::vector<Entry>& entries, std::size_t* exif_ptr, std::size_t* gps_ptr,
                   std::size_t* next_ptr) const {
        const std::size_t start = out.size();
        // The values follow the 2-byte entry count, 12 bytes per entry and the 4-byte
        // next-directory link. With two entries at offset 8 they begin at 8 + 2 + 24 + 4 = 38.
        const std::size_t data_start = start + 2 + entries.size() * 12 + 4;
        Bytes values;
        put16(out, static_cast<std::uint16_t>(entries.size()));
        for (const auto& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            // Taken before the value is written, so it is the position of the entry's value field.
            if (e.tag == 0x8769 && exif_ptr) *exif_ptr = out.size();
            if (e.tag == 0x8825 && gps_ptr) *gps_ptr = out.size();
            // A value of up to 4 bytes sits in the entry itself, left-aligned and zero-padded; a
            // longer one is replaced by its offset.
            if (e.data.size() <= 4) {
                Bytes inl = e.data;
                inl.resize(4, 0);
                out.insert(out.end(), inl.begin(), inl.end());
            } else {
                put32(out, static_cast<std::uint32_t>(data_start + values.size()));
                values.insert(values.end(), e.data.begin(), e.data.end());
                // Keeps the next value, and the next directory, on an even offset as TIFF
                // requires. The padding is not part of the entry's count.
                if (values.size() & 1) values.push_back(0);
            }
        }
        // The link stays zero, which ends the chain, unless build() patches it to point at IFD1.
        if (next_ptr) *next_ptr = out.size();
        put32(out, 0);
        out.insert(out.end(), values.begin(), values.end());
    }

    bool big_;
    std::vector<Entry> entries_;
};

// Pixels of a w x h RGB image whose every pixel is distinct.
inline Bytes distinct_rgb(std::uint32_t w, std::uint32_t h) {
    Bytes px(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Red follows x and green follows y, both modulo 256, so these two alone tell pixels
            // apart up to 64 x 64. Pixel (1, 2) is 30, 50, 33.
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(10 + x * 20);
            p[1] = static_cast<std::uint8_t>(10 + y * 20);
            p[2] = static_cast<std::uint8_t>(x * 7 + y * 13);
        }
    return px;
}

// Rows are tightly packed RGB, which the pitch of 0 tells TurboJPEG. The default 4:4:4 keeps
// chroma at full resolution.
inline Bytes encode_jpeg(const Bytes& rgb, int w, int h, int quality = 90, int subsampling = TJSAMP_444) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, subsampling, quality, 0);
    Bytes result;
    if (rc == 0) result.assign(out, out + size);
    // The buffer belongs to TurboJPEG and is released before the throw, so a failed encode does
    // not leak it.
    tjFree(out);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("jpeg encode");
    return result;
}

// Inserts an APP1 Exif segment right after SOI.
inline Bytes jpeg_with_exif(const Bytes& jpeg, const Bytes& tiff) {
    // The segment length counts its own 2 bytes, the 6-byte Exif identifier and the block, but not
    // the marker. A 100-byte block gives 108, written 00 6C. The field has 16 bits, so the block
    // can be at most 65527 bytes.
    const std::size_t len = 2 + 6 + tiff.size();
    Bytes out;
    out.reserve(jpeg.size() + 2 + len);
    for (std::uint8_t b : {std::uint8_t{0xFF}, std::uint8_t{0xD8}, std::uint8_t{0xFF}, std::uint8_t{0xE1},
                           static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF),
                           std::uint8_t{'E'}, std::uint8_t{'x'}, std::uint8_t{'i'}, std::uint8_t{'f'}, std::uint8_t{0},
                           std::uint8_t{0}}) {
        out.push_back(b);
    }
    out.insert(out.end(), tiff.begin(), tiff.end());
    // Skips the input's own SOI, which has already been written.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// An aggregate that rgb_png fills by position, so the order of the fields matters. Samples below 8
// bits must come packed into bytes, each row starting on a new byte.
struct PngPixels {
    int color_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    std::uint32_t width = 0, height = 0;
    Bytes samples;  // big-endian for 16-bit, as PNG stores them
    std::vector<png_color> palette;
};

inline Bytes encode_png(const PngPixels& p) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where the structs are freed and the error
    // becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encode");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(s));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    png_write_info(png, info);
    // The row length comes from the buffer, which works for any color type and depth as long as
    // the rows are of equal size. The height must not be zero.
    const std::size_t stride = p.samples.size() / p.height;
    for (std::uint32_t y = 0; y < p.height; ++y) png_write_row(png, p.samples.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Big-endian 32-bit word at p. Sized buffers filled in place keep GCC's
// Release-build overflow checks quiet, which growing ones do not.
inline void store_be32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Lays out length, type, data and CRC. The length counts the data alone, and 12 is the size of the
// three other fields together.
inline Bytes png_chunk(const char* type, const Bytes& data) {
    Bytes c(12 + data.size());
    store_be32(c.data(), static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, c.begin() + 4);
    std::copy(data.begin(), data.end(), c.begin() + 8);
    // The CRC covers type and data but not the length, so the second call continues from the
    // first.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    store_be32(c.data() + 8 + data.size(), static_cast<std::uint32_t>(crc));
    return c;
}

// Adds an eXIf chunk right after IHDR, or just before IEND when `at_end`.
inline Bytes png_with_exif(Bytes png, const Bytes& tiff, bool at_end = false) {
    const Bytes chunk = png_chunk("eXIf", tiff);
    // The signature takes 8 bytes and IHDR 25 (13 of data and 12 of framing), so the early
    // position is 33. IEND has no data and is the last 12 bytes.
    const std::size_t at = at_end ? png.size() - 12 : 8 + 25;
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return png;
}

inline Bytes rgb_png(const Bytes& rgb, std::uint32_t w, std::uint32_t h) {
    return encode_png(PngPixels{PNG_COLOR_TYPE_RGB, 8, w, h, rgb, {}});
}

// Lossless, so decoding gives back the same RGB values. WebP allocates the buffer, hence WebPFree
// after the copy.
inline Bytes encode_webp_lossless(const Bytes& rgb, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, &out);
    Bytes result(out, out + size);
    WebPFree(out);
    return result;
}

inline void put_le32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Rewraps a simple WebP as an extended one with an EXIF chunk after the
// image data (where most writers put it), optionally followed by padding
// chunks of `filler` bytes placed before the image.
inline Bytes webp_with_exif(const Bytes& simple, int w, int h, const Bytes& tiff, bool exif_prefix = false,
                            std::size_t filler = 0) {
    Bytes body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    // The VP8X payload is 10 bytes: flags, three reserved bytes, then width and height in 24 bits
    // each.
    put_le32(body, 10);
    body.push_back(0x08);  // EXIF present
    body.insert(body.end(), {0, 0, 0});
    // The canvas size is stored minus one, little-endian: a width of 300 is written as 299, or 2B
    // 01 00.
    for (int v : {w - 1, h - 1}) {
        body.push_back(static_cast<std::uint8_t>(v & 0xFF));
        body.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        body.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
    }
    if (filler) {
        body.insert(body.end(), {'J', 'U', 'N', 'K'});
        put_le32(body, static_cast<std::uint32_t>(filler));
        // RIFF chunks are padded to an even length, but the size field keeps the unpadded one: a
        // filler of 5 says 5 and takes 6 bytes.
        body.resize(body.size() + filler + (filler & 1), 0);
    }
    // Drops the 12 bytes of RIFF, size and WEBP from the simple file, since a new header is
    // written, and keeps its image chunk whole.
    body.insert(body.end(), simple.begin() + 12, simple.end());
    Bytes payload;
    if (exif_prefix) payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    body.insert(body.end(), {'E', 'X', 'I', 'F'});
    put_le32(body, static_cast<std::uint32_t>(payload.size()));
    body.insert(body.end(), payload.begin(), payload.end());
    if (payload.size() & 1) body.push_back(0);
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself, from WEBP on, so body must be complete by now.
    put_le32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Writes the low bytes of v, highest first, and drops anything above them: 7 in two bytes is 00
// 07.
inline void put_be(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An ISO-BMFF box, whose size includes its own 8-byte header, so an empty payload gives size 8.
inline Bytes box(const char* type, const Bytes& payload) {
    Bytes b(8 + payload.size());
    store_be32(b.data(), static_cast<std::uint32_t>(b.size()));
    std::copy(type, type + 4, b.begin() + 4);
    std::copy(payload.begin(), payload.end(), b.begin() + 8);
    return b;
}

// A minimal HEIF-like file: ftyp, meta (iinf with an Exif item, iloc
// pointing into mdat) and mdat holding the Exif item.
inline Bytes bmff_with_exif(const Bytes& tiff) {
    const Bytes ftyp = box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    Bytes infe_payload = {2, 0, 0, 0};  // version 2
    put_be(infe_payload, 7, 2);         // item id
    put_be(infe_payload, 0, 2);         // protection
    infe_payload.insert(infe_payload.end(), {'E', 'x', 'i', 'f', 0});
    Bytes iinf_payload = {0, 0, 0, 0};
    put_be(iinf_payload, 1, 2);
    const Bytes infe = box("infe", infe_payload);
    iinf_payload.insert(iinf_payload.end(), infe.begin(), infe.end());
    const Bytes iinf = box("iinf", iinf_payload);

    Bytes item(4 + tiff.size());  // a zero header offset: the TIFF header follows at once
    std::copy(tiff.begin(), tiff.end(), item.begin() + 4);

    // The extent offset counts from the start of the file, and the extent length includes the
    // item's 4-byte prefix. Item id 7 must match the one in infe, as it is what ties this location
    // to the Exif item.
    const auto make_iloc = [&](std::uint32_t offset) {
        Bytes p = {0, 0, 0, 0, 0x44, 0x00};  // version 0; offset and length 4 bytes
        put_be(p, 1, 2);                     // item count
        put_be(p, 7, 2);                     // item id
        put_be(p, 0, 2);                     // data reference
        put_be(p, 1, 2);                     // extent count
        put_be(p, offset, 4);
        put_be(p, item.size(), 4);
        return box("iloc", p);
    };
    const Bytes hdlr = box("hdlr", {0, 0, 0, 0, 0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto make_meta = [&](std::uint32_t offset) {
        Bytes p = {0, 0, 0, 0};
        for (const Bytes& b : {hdlr, iinf, make_iloc(offset)}) p.insert(p.end(), b.begin(), b.end());
        return box("meta", p);
    };
    // The offset depends on the size of meta, which itself contains the offset. As that field
    // always takes 4 bytes, a trial build with 0 has the final size.
    const std::size_t meta_size = make_meta(0).size();
    // The item starts after ftyp, meta and the 8-byte mdat header, so the boxes must be written in
    // just this order with nothing between them.
    const auto offset = static_cast<std::uint32_t>(ftyp.size() + meta_size + 8);
    Bytes out = ftyp;
    const Bytes meta = make_meta(offset);
    out.insert(out.end(), meta.begin(), meta.end());
    const Bytes mdat = box("mdat", item);
    out.insert(out.end(), mdat.begin(), mdat.end());
    return out;
}

}  // namespace kavelon_test
