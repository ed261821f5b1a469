#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "decode/codecs.hpp"

namespace kavelon_image::codecs {

namespace {

// libjpeg reports errors through a callback that must not return: it jumps
// back to the guarded step. Warnings come through the same manager, so each
// one is seen, not only the first.
struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Stray bytes ahead of a marker (padding some cameras write before the end
// marker) leave every pixel intact, so that warning alone is let pass. Any
// other warning, premature end of data above all, means damaged pixels and
// ends the decode at once: a truncated file must never come back as a
// partly grey frame.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0 || cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
    fail(cinfo);
}

// A decompressor of its own for every file: libjpeg keeps tables from one
// file to the next, and a file that leans on the standard tables would
// otherwise decode with whatever the file before it defined.
class Decompressor {
public:
    Decompressor() {
        cinfo_.err = jpeg_std_error(&err_.base);
        err_.base.error_exit = fail;
        err_.base.emit_message = on_message;
    }
    ~Decompressor() {
        if (created_) jpeg_destroy_decompress(&cinfo_);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Runs `step` on the decompressor; false with message() set when
    // libjpeg raised an error. Nothing with a destructor may live in a
    // frame that the jump skips, so steps hold plain values only.
    template <class Step>
    bool guarded(Step&& step) {
        if (setjmp(err_.jump) != 0) return false;
        if (!created_) {
            jpeg_create_decompress(&cinfo_);
            created_ = true;
        }
        step(cinfo_);
        return true;
    }

    jpeg_decompress_struct& info() { return cinfo_; }
    const char* message() const { return err_.message; }

private:
    ErrorManager err_;
    jpeg_decompress_struct cinfo_{};
    bool created_ = false;
};

struct Output {
    J_COLOR_SPACE space;
    PixelLayout layout;  // CMYK decodes to four samples before it is folded into RGB
    int components;
};

Output output_for(J_COLOR_SPACE stored) {
    switch (stored) {
        case JCS_GRAYSCALE: return {JCS_GRAYSCALE, PixelLayout::Gray8, 1};
        case JCS_CMYK:
        case JCS_YCCK: return {JCS_CMYK, PixelLayout::Rgba8, 4};
        default: return {JCS_RGB, PixelLayout::Rgb8, 3};
    }
}

// Adobe CMYK JPEGs store inverted inks, so each channel times K gives RGB.
std::expected<DecodedFrame, DecodeError> cmyk_to_rgb(const DecodedFrame& cmyk) {
    auto rgb = allocate_frame(cmyk.width, cmyk.height, PixelLayout::Rgb8);
    if (!rgb) return rgb;
    const std::uint8_t* src = cmyk.data.get();
    std::uint8_t* dst = rgb->data.get();
    const std::size_t pixels = std::size_t{cmyk.width} * cmyk.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned k = src[4 * i + 3];
        for (int c = 0; c < 3; ++c) dst[3 * i + c] = static_cast<std::uint8_t>((src[4 * i + c] * k + 127) / 255);
    }
    return rgb;
}

}  // namespace

std::expected<DecodedFrame, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes) {
    return decode_jpeg_scaled(bytes, nullptr);
}

std::expected<DecodedFrame, DecodeError> decode_jpeg_scaled(std::span<const std::uint8_t> bytes,
                                                            const EighthsChooser& choose, FrameReuse* reuse) {
    Decompressor d;
    const bool header = d.guarded([&](jpeg_decompress_struct& c) {
        jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&c, TRUE);
    });
    if (!header) return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, d.message()});

    const Output out = output_for(d.info().jpeg_color_space);
    d.info().out_color_space = out.space;
    if (choose) {
        const unsigned eighths = choose(d.info().image_width, d.info().image_height);
        d.info().scale_num = eighths >= 1 && eighths <= 8 ? eighths : 8;
        d.info().scale_denom = 8;
    }
    if (!d.guarded([](jpeg_decompress_struct& c) { jpeg_calc_output_dimensions(&c); })) {
        return std::unexpected(DecodeError{DecodeError::Kind::InvalidHeader, d.message()});
    }
    auto frame = allocate_frame(d.info().output_width, d.info().output_height, out.layout, reuse);
    if (!frame) return frame;

    std::vector<JSAMPROW> rows(frame->height);
    const std::size_t stride = std::size_t{frame->width} * out.components;
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = frame->data.get() + y * stride;
    const bool decoded = d.guarded([&](jpeg_decompress_struct& c) {
        jpeg_start_decompress(&c);
        if (c.output_width != frame->width || c.output_height != frame->height ||
            c.output_components != out.components) {
            ERREXIT(&c, JERR_CONVERSION_NOTIMPL);
        }
        while (c.output_scanline < c.output_height) {
            jpeg_read_scanlines(&c, rows.data() + c.output_scanline, c.output_height - c.output_scanline);
        }
        // The rest of the file up to its end marker: what follows the scan
        // is checked as well.
        jpeg_finish_decompress(&c);
    });
    if (!decoded) return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, d.message()});
    if (out.space == JCS_CMYK) return cmyk_to_rgb(*frame);
    return frame;
}

}  // namespace kavelon_image::codecs
