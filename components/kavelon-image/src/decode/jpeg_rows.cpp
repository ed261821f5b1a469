/*
 * Decodes a JPEG in bands of rows and hands each to a receiver, so the full frame need not be held
 * in memory. The receiver first chooses the scale, then gets the layout once, then is offered each
 * band in order from the top. It may supply the storage for a band or leave that to the decoder,
 * and it can stop the decode after any band. Its band calls happen outside the guarded steps, so a
 * libjpeg jump cannot skip objects living in them.
 */
#include "kavelon_image/jpeg_rows.hpp"

#include <vector>

#include "decode/jpeg_decompressor.hpp"

namespace kavelon_image::jpeg_rows {

namespace {

std::uint32_t scaled_side(std::uint32_t side, unsigned eighths) {
    return static_cast<std::uint32_t>((std::uint64_t{side} * eighths + 7) / 8);
}

// One started decode handing its rows over band by band.
class Bands {
public:
    // The initialisers build on one another (cmyk_, then layout_, then the strides, then the
    // buffer), so the members must stay declared in this order. The output size must already be
    // calculated.
    Bands(codecs::jpeg::Decompressor& d, const codecs::jpeg::Output& out, RowReceiver& receiver)
        : d_(d),
          receiver_(receiver),
          cmyk_(out.space == JCS_CMYK),
          layout_{{d.info().image_width, d.info().image_height},
                  {d.info().output_width, d.info().output_height},
                  cmyk_ ? PixelLayout::Rgb8 : out.layout},
          stride_(std::size_t{layout_.rows.width} * out.components),
          rgb_stride_(std::size_t{layout_.rows.width} * 3),
          decoded_(stride_ * BAND_ROWS) {}

    const Layout& layout() const { return layout_; }

    // False once the receiver stopped; an error when the data is damaged.
    std::expected<bool, DecodeError> next() {
        const std::uint32_t first = d_.info().output_scanline;
        // The last band holds just the rows that remain.
        const std::uint32_t count = std::min(BAND_ROWS, d_.info().output_height - first);
        // CMYK is decoded here and folded into RGB in the receiver's storage.
        std::uint8_t* storage = receiver_.band_storage((cmyk_ ? rgb_stride_ : stride_) * count);
        std::uint8_t* target = storage && !cmyk_ ? storage : decoded_.data();
        JSAMPROW rows[BAND_ROWS];
        for (std::uint32_t y = 0; y < count; ++y) rows[y] = target + y * stride_;
        if (!d_.guarded([&](jpeg_decompress_struct& c) {
                // libjpeg may return fewer rows than requested; the offset from `first` picks the
                // matching row pointer when it resumes.
                while (c.output_scanline < first + count) {
                    jpeg_read_scanlines(&c, rows + (c.output_scanline - first), first + count - c.output_scanline);
                }
            })) {
            return corrupt();
        }
        std::span<const std::uint8_t> pixels(target, stride_ * count);
        if (cmyk_) {
            // Allocated when a CMYK band first lacks receiver storage; later calls keep the same
            // size.
            if (!storage) folded_.resize(rgb_stride_ * BAND_ROWS);
            std::uint8_t* folded = storage ? storage : folded_.data();
            codecs::jpeg::cmyk_to_rgb(decoded_.data(), folded, std::size_t{layout_.rows.width} * count);
            pixels = {folded, rgb_stride_ * count};
        }
        return receiver_.band(pixels, first, count);
    }

    std::unexpected<DecodeError> corrupt() const { return std::unexpected(DecodeError{DecodeError::Kind::Corrupt, d_.message()}); }

private:
    codecs::jpeg::Decompressor& d_;
    RowReceiver& receiver_;
    bool cmyk_;
    Layout layout_;
    std::size_t stride_, rgb_stride_;
    std::vector<std::uint8_t> decoded_, folded_;
};

}  // namespace

ImageSize scaled_size(ImageSize stored, unsigned eighths) {
    return {scaled_side(stored.width, eighths), scaled_side(stored.height, eighths)};
}

// The first entry of FAST_EIGHTHS that satisfies both sides wins, so the order of that list
// decides the result. Full size is the fallback.
unsigned fast_eighths(ImageSize stored, ImageSize need) {
    for (const unsigned eighths : FAST_EIGHTHS) {
        const ImageSize size = scaled_size(stored, eighths);
        if (size.width >= need.width && size.height >= need.height) return eighths;
    }
    return 8;
}

std::expected<bool, DecodeError> decode(std::span<const std::uint8_t> bytes, RowReceiver& receiver) {
    codecs::jpeg::Decompressor d;
    const auto choose = [&receiver](unsigned width, unsigned height) { return receiver.eighths({width, height}); };
    auto prepared = codecs::jpeg::prepare(d, bytes, choose);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    Bands bands(d, *prepared, receiver);
    const int components = prepared->components;
    if (!d.guarded([&](jpeg_decompress_struct& c) {
            jpeg_start_decompress(&c);
            // The strides rest on this component count, so a difference has to end the decode
            // before rows are written.
            if (c.output_components != components) ERREXIT(&c, JERR_CONVERSION_NOTIMPL);
        })) {
        return bands.corrupt();
    }
    // Called after the start succeeded, so a file that fails there never reaches begin.
    receiver.begin(bands.layout());
    while (d.info().output_scanline < d.info().output_height) {
        auto more = bands.next();
        // Returns the damage error or the receiver's stop as it is. After a stop the rest of the
        // file is not checked, and the decompressor's destructor releases its state.
        if (!more || !*more) return more;
    }
    // The rest of the file up to its end marker: what follows the scan is
    // checked as well.
    if (!d.guarded([](jpeg_decompress_struct& c) { jpeg_finish_decompress(&c); })) return bands.corrupt();
    return true;
}

}  // namespace kavelon_image::jpeg_rows
