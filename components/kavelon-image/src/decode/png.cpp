/*
 * Decodes a PNG from memory into an 8-bit or 16-bit frame with one to four channels. Palette,
 * low-depth grey and transparency are converted by libpng, so the layout is taken from the
 * converted header and not the stored one. The order is fixed: read the header, request
 * conversions, update the info, allocate, then read the rows. Errors from libpng jump back to a
 * single point in decode_png, which turns them into an error result.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "decode/codecs.hpp"

namespace kavelon_image::codecs {

namespace {

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    char message[160] = {};
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // `pos` never passes the end, so the subtraction cannot wrap. png_error does not return, so a
    // short buffer never reaches the copy.
    if (length > reader->bytes.size() - reader->pos) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, reader->bytes.data() + reader->pos, length);
    reader->pos += length;
}

void on_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    // Copies at most 159 characters; the last byte stays zero from the initialiser, so a long
    // message is cut but still terminated.
    std::strncpy(reader->message, message ? message : "PNG error", sizeof reader->message - 1);
    // libpng requires that its error callback does not return.
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on; errors alone end it.
void on_warning(png_structp, png_const_charp) {}

PixelLayout layout_for(int channels, int bit_depth) {
    const bool wide = bit_depth == 16;
    switch (channels) {
        case 1: return wide ? PixelLayout::Gray16 : PixelLayout::Gray8;
        case 2: return wide ? PixelLayout::GrayAlpha16 : PixelLayout::GrayAlpha8;
        case 3: return wide ? PixelLayout::Rgb16 : PixelLayout::Rgb8;
        default: return wide ? PixelLayout::Rgba16 : PixelLayout::Rgba8;
    }
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every way out of decode_png, including the return after a jump. The info pointer is
    // passed on only once it exists.
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

std::expected<DecodedFrame, DecodeError> decode_png(std::span<const std::uint8_t> bytes) {
    Reader reader{bytes, 0, {}};
    ReadStruct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (!rs.png) return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, "no PNG decoder"});
    rs.info = png_create_info_struct(rs.png);
    if (!rs.info) return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, "no PNG decoder"});

    // Everything that libpng may jump out of is set up before setjmp and
    // holds its state outside this frame's registers.
    DecodedFrame frame;
    std::vector<png_bytep> rows;
    // Changed after setjmp and read after the jump; without volatile its value would then be
    // indeterminate.
    volatile bool header_done = false;

    if (setjmp(png_jmpbuf(rs.png))) {
        return std::unexpected(
            DecodeError{header_done ? DecodeError::Kind::Corrupt : DecodeError::Kind::InvalidHeader, reader.message});
    }
    png_set_read_fn(rs.png, &reader, read_bytes);
    png_read_info(rs.png, rs.info);

    const int color_type = png_get_color_type(rs.png, rs.info);
    const int bit_depth = png_get_bit_depth(rs.png, rs.info);
    // These calls register conversions for the rows read later. A 4-bit palette image with a tRNS
    // chunk comes out as 8-bit RGBA: 4 channels, 4 bytes per pixel.
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(rs.png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(rs.png);
    if (png_get_valid(rs.png, rs.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(rs.png);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // PNG stores 16-bit samples high byte first, so a little-endian host needs them swapped.
    if (bit_depth == 16) png_set_swap(rs.png);
#endif
    png_set_interlace_handling(rs.png);
    // Applies the requests to the info struct. The getters below would otherwise report the stored
    // format, and the buffer would be sized for the wrong layout.
    png_read_update_info(rs.png, rs.info);
    header_done = true;

    const std::uint32_t width = png_get_image_width(rs.png, rs.info);
    const std::uint32_t height = png_get_image_height(rs.png, rs.info);
    const int channels = png_get_channels(rs.png, rs.info);
    const int depth = png_get_bit_depth(rs.png, rs.info);
    if (width == 0 || height == 0 || channels < 1 || channels > 4 || (depth != 8 && depth != 16)) {
        return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, "PNG layout"});
    }
    {
        // Scoped so that no object with a destructor lives past this point
        // when libpng jumps back.
        auto allocated = allocate_frame(width, height, layout_for(channels, depth));
        if (!allocated) return std::unexpected(allocated.error());
        frame = std::move(*allocated);
    }
    const std::size_t stride = std::size_t{width} * bytes_per_pixel(frame.layout);
    // libpng writes rows of its own computed length, so that length must equal the spacing of the
    // row pointers before any row is read.
    if (png_get_rowbytes(rs.png, rs.info) != stride) {
        return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, "PNG row size"});
    }
    rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = frame.data.get() + y * stride;
    // Handles all passes of an interlaced image. An error jumps to the setjmp branch, so the frame
    // is returned only after the last row.
    png_read_image(rs.png, rows.data());
    return frame;
}

}  // namespace kavelon_image::codecs
