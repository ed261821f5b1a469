#pragma once
// Decoding a JPEG band by band, so that a caller can reduce the rows as they
// come instead of holding the whole decoded frame: a 24-megapixel frame
// then needs a few hundred kilobytes instead of 72 MB, and its rows are
// still in cache when they are reduced. The pixels are those of the
// whole-frame decode at the same scale.

#include <cstdint>
#include <expected>
#include <span>

#include "kavelon_image/decode.hpp"

namespace kavelon_image::jpeg_rows {

// The decoder's DCT scales with fast paths of their own: the others cost
// more than decoding the whole frame.
inline constexpr unsigned FAST_EIGHTHS[] = {1, 2, 4, 8};

// The fewest of FAST_EIGHTHS whose decode of a `stored` frame still holds
// `need` (in the stored orientation); 8 when none smaller does.
unsigned fast_eighths(ImageSize stored, ImageSize need);

// The size a decode at `eighths` gives.
ImageSize scaled_size(ImageSize stored, unsigned eighths);

// Rows a band holds at most.
inline constexpr std::uint32_t BAND_ROWS = 16;

struct Layout {
    ImageSize stored;  // the whole frame as stored, before scaling
    ImageSize rows;    // what the bands make up, in the stored orientation
    PixelLayout layout;  // Gray8 or Rgb8
};

// Receives one decode; called on the decoding thread.
class RowReceiver {
public:
    virtual ~RowReceiver() = default;
    // Once, after the header: how many eighths of the stored frame to decode.
    virtual unsigned eighths(ImageSize stored) = 0;
    // Once, before the first band.
    virtual void begin(const Layout& layout) = 0;
    // Where the next band is to be written, at least `bytes` long (at most
    // BAND_ROWS rows); none for the decoder's own buffer.
    virtual std::uint8_t* band_storage(std::size_t /*bytes*/) { return nullptr; }
    // Rows [first, first + count) from the top, tightly packed. False stops
    // the decode.
    virtual bool band(std::span<const std::uint8_t> pixels, std::uint32_t first, std::uint32_t count) = 0;
};

// True when every row was handed over, false when the receiver stopped it.
// Damaged data is an error, as for the whole-frame decode, but rows before
// the damage have been handed over by then.
std::expected<bool, DecodeError> decode(std::span<const std::uint8_t> bytes, RowReceiver& receiver);

}  // namespace kavelon_image::jpeg_rows
