#pragma once
// One libjpeg decompressor with its error handling, shared by the whole-frame
// and the band-by-band decoders.

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "decode/codecs.hpp"
#include "kavelon_image/decode.hpp"

namespace kavelon_image::codecs::jpeg {

// libjpeg reports errors through a callback that must not return: it jumps
// back to the guarded step. Warnings come through the same manager, so each
// one is seen, not only the first.
struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] inline void fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Stray bytes ahead of a marker (padding some cameras write before the end
// marker) leave every pixel intact, so that warning alone is let pass. Any
// other warning, premature end of data above all, means damaged pixels and
// ends the decode at once: a truncated file must never come back as a
// partly grey frame.
inline void on_message(j_common_ptr cinfo, int level) {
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

inline Output output_for(J_COLOR_SPACE stored) {
    switch (stored) {
        case JCS_GRAYSCALE: return {JCS_GRAYSCALE, PixelLayout::Gray8, 1};
        case JCS_CMYK:
        case JCS_YCCK: return {JCS_CMYK, PixelLayout::Rgba8, 4};
        default: return {JCS_RGB, PixelLayout::Rgb8, 3};
    }
}

// Adobe CMYK JPEGs store inverted inks, so each channel times K gives RGB.
inline void cmyk_to_rgb(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned k = src[4 * i + 3];
        for (int c = 0; c < 3; ++c) dst[3 * i + c] = static_cast<std::uint8_t>((src[4 * i + c] * k + 127) / 255);
    }
}

// Reads the header and sets the output colour space and scale (all of the
// frame without `choose`); the output size is then in the decompressor.
std::expected<Output, DecodeError> prepare(Decompressor& d, std::span<const std::uint8_t> bytes,
                                           const EighthsChooser& choose);

}  // namespace kavelon_image::codecs::jpeg
