/*
 * Decodes a whole JPEG from memory into one frame, optionally at a reduced scale. The prepare step
 * reads the header and fixes colour space and scale, which gives the output size; the frame is
 * then allocated and the scanlines are read straight into it. Every libjpeg call that can fail
 * runs inside a guarded step, and a failed step discards the frame. CMYK takes one extra pass into
 * a separate RGB frame.
 */
#include <vector>

#include "decode/codecs.hpp"
#include "decode/jpeg_decompressor.hpp"

namespace kavelon_image::codecs {

namespace {

using jpeg::Decompressor;
using jpeg::Output;

std::expected<DecodedFrame, DecodeError> cmyk_frame_to_rgb(const DecodedFrame& cmyk) {
    auto rgb = allocate_frame(cmyk.width, cmyk.height, PixelLayout::Rgb8);
    if (!rgb) return rgb;
    jpeg::cmyk_to_rgb(cmyk.data.get(), rgb->data.get(), std::size_t{cmyk.width} * cmyk.height);
    return rgb;
}

}  // namespace

// The source manager reads from the caller's memory without copying it, so `bytes` must outlive
// the decode that follows.
std::expected<jpeg::Output, DecodeError> jpeg::prepare(Decompressor& d, std::span<const std::uint8_t> bytes,
                                                       const EighthsChooser& choose) {
    const bool header = d.guarded([&](jpeg_decompress_struct& c) {
        jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&c, TRUE);
    });
    if (!header) return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, d.message()});
    const Output out = output_for(d.info().jpeg_color_space);
    // Reading the header sets libjpeg's own default here, so this assignment has to come after it
    // and before the output dimensions are calculated.
    d.info().out_color_space = out.space;
    if (choose) {
        const unsigned eighths = choose(d.info().image_width, d.info().image_height);
        // A choice outside 1 to 8, such as 0 or 9, falls back to 8/8, the full size.
        d.info().scale_num = eighths >= 1 && eighths <= 8 ? eighths : 8;
        d.info().scale_denom = 8;
    }
    if (!d.guarded([](jpeg_decompress_struct& c) { jpeg_calc_output_dimensions(&c); })) {
        return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, d.message()});
    }
    return out;
}

std::expected<DecodedFrame, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes) {
    return decode_jpeg_scaled(bytes, nullptr);
}

std::expected<DecodedFrame, DecodeError> decode_jpeg_scaled(std::span<const std::uint8_t> bytes,
                                                            const EighthsChooser& choose, FrameReuse* reuse) {
    Decompressor d;
    auto prepared = jpeg::prepare(d, bytes, choose);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const Output out = *prepared;
    auto frame = allocate_frame(d.info().output_width, d.info().output_height, out.layout, reuse);
    if (!frame) return frame;

    std::vector<JSAMPROW> rows(frame->height);
    const std::size_t stride = std::size_t{frame->width} * out.components;
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = frame->data.get() + y * stride;
    const bool decoded = d.guarded([&](jpeg_decompress_struct& c) {
        jpeg_start_decompress(&c);
        // The row pointers were laid out for the prepared size. A mismatch must stop before the
        // first scanline, or libjpeg would write outside the rows.
        if (c.output_width != frame->width || c.output_height != frame->height ||
            c.output_components != out.components) {
            ERREXIT(&c, JERR_CONVERSION_NOTIMPL);
        }
        // One call may deliver fewer rows than asked for, so each round resumes at the current
        // scanline.
        while (c.output_scanline < c.output_height) {
            jpeg_read_scanlines(&c, rows.data() + c.output_scanline, c.output_height - c.output_scanline);
        }
        // The rest of the file up to its end marker: what follows the scan
        // is checked as well.
        jpeg_finish_decompress(&c);
    });
    if (!decoded) return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, d.message()});
    if (out.space == JCS_CMYK) return cmyk_frame_to_rgb(*frame);
    return frame;
}

}  // namespace kavelon_image::codecs
