#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "decode/codecs.hpp"

namespace kavelon_image::codecs {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

using Handle = std::unique_ptr<void, HandleCloser>;

// One decompressor per thread: making one costs more than a small decode.
Handle& thread_decompressor() {
    thread_local Handle handle;
    if (!handle) handle.reset(tjInitDecompress());
    return handle;
}

DecodeError tj_error(DecodeError::Kind kind, tjhandle handle) {
    return DecodeError{kind, tjGetErrorStr2(handle)};
}

// libjpeg's warning about extraneous bytes before a marker: the data around
// them decodes in full.
bool only_stray_bytes(tjhandle handle) {
    return tjGetErrorCode(handle) == TJERR_WARNING &&
           std::strstr(tjGetErrorStr2(handle), "extraneous bytes before marker") != nullptr;
}

std::expected<DecodedFrame, DecodeError> decode_with(tjhandle handle, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > 0xFFFF'FFFFul) return std::unexpected(DecodeError{DecodeError::Kind::TooLarge, "JPEG file"});
    const auto size = static_cast<unsigned long>(bytes.size());

    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), size, &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        return std::unexpected(tj_error(DecodeError::Kind::InvalidHeader, handle));
    }
    const bool gray = colorspace == TJCS_GRAY;
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int pixel_format = gray ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);

    // CMYK decodes to four samples per pixel before it is folded into RGB.
    auto frame = allocate_frame(w, h, gray ? PixelLayout::Gray8 : cmyk ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
    if (!frame) return std::unexpected(frame.error());

    // Warnings (premature end of data above all) are failures: a truncated
    // file must never come back as a partly grey frame. The one warning that
    // leaves every pixel intact, stray bytes ahead of a marker (padding some
    // cameras write before the end marker), is allowed: such a file is
    // decoded again to its end, and passes when that is still the last
    // warning it raised.
    const auto decode = [&](int flags) {
        return tjDecompress2(handle, bytes.data(), size, frame->data.get(), width, 0, height, pixel_format, flags);
    };
    if (decode(TJFLAG_STOPONWARNING) != 0 &&
        (!only_stray_bytes(handle) || (decode(0) != 0 && !only_stray_bytes(handle)))) {
        return std::unexpected(tj_error(DecodeError::Kind::Corrupt, handle));
    }
    if (!cmyk) return frame;

    // Adobe CMYK JPEGs store inverted inks, so each channel times K gives RGB.
    auto rgb = allocate_frame(w, h, PixelLayout::Rgb8);
    if (!rgb) return std::unexpected(rgb.error());
    const std::uint8_t* src = frame->data.get();
    std::uint8_t* dst = rgb->data.get();
    const std::size_t pixels = std::size_t{w} * h;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned k = src[4 * i + 3];
        for (int c = 0; c < 3; ++c) dst[3 * i + c] = static_cast<std::uint8_t>((src[4 * i + c] * k + 127) / 255);
    }
    return rgb;
}

}  // namespace

std::expected<DecodedFrame, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes) {
    Handle& handle = thread_decompressor();
    if (!handle) return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, "no JPEG decompressor"});
    auto frame = decode_with(handle.get(), bytes);
    // A header that failed to read leaves the decompressor mid-stream, and
    // the next file's header would be read against that state: start afresh.
    if (!frame) handle.reset();
    return frame;
}

}  // namespace kavelon_image::codecs
