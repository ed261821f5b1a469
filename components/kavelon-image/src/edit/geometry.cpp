/*
 * Rotates, straightens, resizes and crops RGBA frames. The rotating and resampling steps walk the
 * output and map each pixel back to its source position, so no output pixel is left unset; quarter
 * turns copy whole pixels, while straightening and resizing turn positions into taps and blend
 * four neighbours. Results go into a fresh buffer whose rows are shared out over the row pool, and
 * the source is only read. A request that changes nothing returns a copy of the input.
 */
#include "edit/geometry.hpp"

#include <cmath>
#include <cstring>
#include <vector>

#include "edit/frame_buffer.hpp"
#include "edit/pixel_math.hpp"
#include "edit/row_pool.hpp"
#include "edit/simd.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_image/decode.hpp"

namespace kavelon_image {
namespace {

// A pixel moves as one 32-bit word; memcpy keeps this legal at any alignment, and the byte order
// cancels out because store_px writes the word back the same way.
std::uint32_t load_px(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store_px(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Source taps of the bilinear rule along one axis at position s.
struct Tap {
    // Lower and upper neighbour; both are valid indices, and they coincide at the last one.
    std::uint32_t i0;
    std::uint32_t i1;
    // Weight of i1, in 0 … 1; i0 gets the rest.
    float f;
};

// Positions outside the axis take the edge pixel. With size 4, s = 2.25 gives taps 2 and 3 with f
// = 0.25, while s = 3.6 is clamped to 3 and gives 3, 3 and 0. The size must not be 0, as size - 1
// would wrap.
Tap tap(float s, std::uint32_t size) {
    s = px::clampf(s, 0.0f, static_cast<float>(size - 1));
    // s >= 0 here, so truncation is the floor; the bound guards sides
    // beyond 2^24, where size - 1 may round up as a float.
    const auto i0 = std::min(static_cast<std::uint32_t>(s), size - 1);
    std::uint32_t i1 = i0 + 1 < size ? i0 + 1 : size - 1;
    return {i0, i1, s - static_cast<float>(i0)};
}

// The four channels of one pixel as floats.
inline simd::f4 px_channels(const std::uint8_t* p) {
    return __builtin_convertvector((simd::i4{p[0], p[1], p[2], p[3]}), simd::f4);
}

// Bilinear value of all four channels from two source rows; the channels
// run side by side in one vector, each with the scalar rule's operations.
inline void blend4(const std::uint8_t* row0, const std::uint8_t* row1, const Tap& tx, float fy, std::uint8_t* out) {
    const simd::f4 p00 = px_channels(row0 + std::size_t{tx.i0} * 4), p10 = px_channels(row0 + std::size_t{tx.i1} * 4);
    const simd::f4 p01 = px_channels(row1 + std::size_t{tx.i0} * 4), p11 = px_channels(row1 + std::size_t{tx.i1} * 4);
    // Blends along x within each row, then along y between the two results. Rounding happens once,
    // at the end, and alpha is interpolated like a colour, without weighting the colours by it.
    const simd::f4 top = p00 + (p10 - p00) * tx.f;
    const simd::f4 bottom = p01 + (p11 - p01) * tx.f;
    const simd::u4 v = simd::round_u8(top + (bottom - top) * fy);
    out[0] = static_cast<std::uint8_t>(v[0]);
    out[1] = static_cast<std::uint8_t>(v[1]);
    out[2] = static_cast<std::uint8_t>(v[2]);
    out[3] = static_cast<std::uint8_t>(v[3]);
}

inline void sample(const Rgba8Image& src, float sx, float sy, std::uint8_t* out) {
    Tap tx = tap(sx, src.width);
    Tap ty = tap(sy, src.height);
    const std::size_t stride = std::size_t{src.width} * 4;
    blend4(src.pixels.data() + ty.i0 * stride, src.pixels.data() + ty.i1 * stride, tx, ty.f, out);
}

}  // namespace

Rgba8Image Rgba8Image::rotated_quarters(const Rgba8Image& image, unsigned quarters) {
    const unsigned q = quarters % 4;
    if (q == 0 || image.pixels.empty()) return image;
    const std::uint32_t w = image.width, h = image.height;
    Rgba8Image out;
    out.width = q == 2 ? w : h;
    out.height = q == 2 ? h : w;
    out.pixels = frame_buffer::blank(image.pixels.size());
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    const std::size_t ow = out.width, oh = out.height;
    // Tiles keep both the rows written and the columns read in cache.
    constexpr std::size_t kTile = 32;
    // The pool hands out whole bands of 32 output rows, so no two tasks write the same row.
    rows::parallel_for((oh + kTile - 1) / kTile, ow * kTile, [&](std::size_t begin, std::size_t end) {
        for (std::size_t tr = begin * kTile; tr < std::min(oh, end * kTile); tr += kTile) {
            for (std::size_t tj = 0; tj < ow; tj += kTile) {
                for (std::size_t r = tr; r < std::min(oh, tr + kTile); ++r) {
                    std::uint8_t* drow = dst + r * ow * 4;
                    for (std::size_t j = tj; j < std::min(ow, tj + kTile); ++j) {
                        std::size_t sx, sy;
                        // Each branch inverts the mapping in its note, since r and j are the
                        // output row and column. Turning a 3 x 2 frame once gives 2 x 3, and
                        // output (0, 0) reads source (0, 1), the bottom left pixel: a clockwise
                        // turn.
                        if (q == 1) {  // source (x, y) -> (h - 1 - y, x)
                            sx = r;
                            sy = h - 1 - j;
                        } else if (q == 2) {  // (x, y) -> (w - 1 - x, h - 1 - y)
                            sx = w - 1 - j;
                            sy = h - 1 - r;
                        } else {  // (x, y) -> (y, w - 1 - x)
                            sx = w - 1 - r;
                            sy = j;
                        }
                        store_px(drow + j * 4, load_px(src + (sy * w + sx) * 4));
                    }
                }
            }
        }
    });
    return out;
}

Rgba8Image Rgba8Image::straightened(const Rgba8Image& image, float degrees) {
    const std::uint32_t w = image.width, h = image.height;
    // A side of one pixel would make the divisor w - 1 or h - 1 below zero, so such frames are
    // returned as they are.
    if (image.pixels.empty() || degrees == 0.0f || !std::isfinite(degrees) || w < 2 || h < 2) return image;
    // Degrees become radians. The sign is negative because output positions are turned back to
    // find their source; with y running downward, a positive angle turns the picture clockwise.
    const float theta = degrees * -0.017453292f;
    const float s = std::sin(theta), c = std::cos(theta);
    const float cx = static_cast<float>(w - 1) * 0.5f, cy = static_cast<float>(h - 1) * 0.5f;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float as = std::fabs(s), ac = std::fabs(c);
    // The turned frame must fit inside the source, or its corners would show smeared edge pixels.
    // zx and zy are the magnifications the two axes need, and the larger one serves both to keep
    // the proportions. For 400 x 300 at 10 degrees they are about 1.12 and 1.22, so the picture is
    // enlarged 1.22 times and its borders are cut off.
    const float zx = (fw * ac + fh * as) / static_cast<float>(w - 1);
    const float zy = (fw * as + fh * ac) / static_cast<float>(h - 1);
    const float z = std::max(std::max(zx, zy), 1.0f);

    Rgba8Image out;
    out.width = w;
    out.height = h;
    out.pixels = frame_buffer::blank(image.pixels.size());
    std::uint8_t* dst = out.pixels.data();
    // dx * c and dx * s depend only on the column.
    std::vector<float> xc(w), xs(w);
    for (std::uint32_t x = 0; x < w; ++x) {
        const float dx = static_cast<float>(x) - cx;
        xc[x] = dx * c;
        xs[x] = dx * s;
    }
    rows::parallel_for(h, w, [&](std::size_t begin, std::size_t end) {
        // Allocated inside the task, so threads do not share these row buffers.
        std::vector<float> sx(w), sy(w);
        for (std::size_t y = begin; y < end; ++y) {
            const float dy = static_cast<float>(y) - cy;
            const float ys = dy * s, yc = dy * c;
            // Source positions of the row first, in a loop that vectorises.
            for (std::uint32_t x = 0; x < w; ++x) {
                // Rotation about the centre; dividing the offset by z draws the source positions
                // inward, which magnifies the picture.
                sx[x] = cx + (xc[x] - ys) / z;
                sy[x] = cy + (xs[x] + yc) / z;
            }
            std::uint8_t* drow = dst + y * std::size_t{w} * 4;
            for (std::uint32_t x = 0; x < w; ++x) sample(image, sx[x], sy[x], drow + std::size_t{x} * 4);
        }
    });
    return out;
}

Rgba8Image Rgba8Image::resized(const Rgba8Image& image, std::uint32_t width, std::uint32_t height) {
    // A zero target becomes 1, which also keeps the divisions by tw and th below defined.
    const std::uint32_t tw = width == 0 ? 1 : width;
    const std::uint32_t th = height == 0 ? 1 : height;
    if ((tw == image.width && th == image.height) || image.pixels.empty()) return image;
    const std::uint32_t w = image.width, h = image.height;
    // No step may fail, nor take the allocator past the cap the codecs
    // keep: such a request gives the empty frame.
    if (std::uint64_t{tw} * th * 4 > kMaxDecodeBufferBytes ||
        std::uint64_t{tw} * sizeof(Tap) > kMaxDecodeBufferBytes) {
        LOG_WARN("kavelon_image::resize", "resize to {}x{} refused: larger than {} MiB", tw, th,
                 kMaxDecodeBufferBytes >> 20);
        return {};
    }

    // The column taps are the same for every row, so they are computed once. With only one or two
    // output rows this table outgrows the pixels, which is why the check above tests its size
    // separately.
    std::vector<Tap> cols(tw);
    for (std::uint32_t k = 0; k < tw; ++k) {
        // Maps pixel centres to pixel centres, hence the two halves. Shrinking 4 columns to 2 puts
        // k = 0 at 0.5, midway between columns 0 and 1; enlarging 2 to 4 puts it at -0.25, which
        // tap clamps to 0.
        const float sx = (static_cast<float>(k) + 0.5f) * static_cast<float>(w) / static_cast<float>(tw) - 0.5f;
        cols[k] = tap(sx, w);
    }
    Rgba8Image out;
    out.width = tw;
    out.height = th;
    out.pixels = frame_buffer::blank(std::size_t{tw} * th * 4);
    const std::size_t stride = std::size_t{w} * 4;
    const std::uint8_t* src = image.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    rows::parallel_for(th, tw, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const float sy = (static_cast<float>(i) + 0.5f) * static_cast<float>(h) / static_cast<float>(th) - 0.5f;
            const Tap ty = tap(sy, h);
            const std::uint8_t* row0 = src + ty.i0 * stride;
            const std::uint8_t* row1 = src + ty.i1 * stride;
            std::uint8_t* drow = dst + i * std::size_t{tw} * 4;
            for (std::uint32_t k = 0; k < tw; ++k) blend4(row0, row1, cols[k], ty.f, drow + std::size_t{k} * 4);
        }
    });
    return out;
}

namespace geometry {

// Turns a crop given as fractions of the frame into whole pixels, rounding outward so that partly
// covered pixels are kept. Both frame sides must be nonzero; crop and edited_size check this
// first. Since edited_size uses the same function, its sizes agree with what crop produces.
PixelRect crop_rect(std::uint32_t frame_width, std::uint32_t frame_height, float x, float y, float width,
                    float height) {
    // One axis: origin clamped into the frame, far edge at least one past it.
    auto axis = [](std::uint32_t size, float pos, float extent, std::uint32_t& start, std::uint32_t& length) {
        const float fsize = static_cast<float>(size);
        const float origin = pos * fsize;
        // For size 100, pos 0.255 and extent 0.5 the origin is 25.5: start is 25, the far edge
        // 75.5 rounds up to 76, and the length is 51. The outer min matters for sizes beyond 2^24,
        // where fsize - 1 may round up to the size itself.
        start = std::min(static_cast<std::uint32_t>(px::clampf(std::floor(origin), 0.0f, fsize - 1.0f)), size - 1);
        const float far = std::ceil(origin + fsize * extent);
        std::uint32_t stop;
        if (!(far > static_cast<float>(start))) stop = start + 1;  // also NaN
        else stop = far >= fsize ? size : static_cast<std::uint32_t>(far);
        // stop is at least start + 1 and at most size, so the length is never 0 and the span stays
        // in the frame: a pos of 1.2 with a positive extent leaves just the last pixel.
        length = stop - start;
    };
    PixelRect r;
    axis(frame_width, x, width, r.left, r.width);
    axis(frame_height, y, height, r.top, r.height);
    return r;
}

// The rectangle is not checked against the image, so it must lie inside it, as the result of
// crop_rect does for the same frame size.
Rgba8Image copy_rect(const Rgba8Image& image, const PixelRect& rect) {
    if (rect.left == 0 && rect.top == 0 && rect.width == image.width && rect.height == image.height) return image;
    Rgba8Image out;
    out.width = rect.width;
    out.height = rect.height;
    out.pixels = frame_buffer::blank(std::size_t{rect.width} * rect.height * 4);
    const std::size_t src_stride = std::size_t{image.width} * 4, dst_stride = std::size_t{rect.width} * 4;
    // Rows lie a full image width apart in the source but are packed in the result, so each is
    // copied on its own. In a 5 pixel wide image, left 2 and top 1 start at byte 20 + 8 = 28.
    for (std::uint32_t r = 0; r < rect.height; ++r)
        std::memcpy(out.pixels.data() + r * dst_stride,
                    image.pixels.data() + (std::size_t{rect.top} + r) * src_stride + std::size_t{rect.left} * 4,
                    dst_stride);
    return out;
}

Rgba8Image crop(const Rgba8Image& image, float x, float y, float width, float height) {
    if (image.width == 0 || image.height == 0 || image.pixels.empty()) return image;
    return copy_rect(image, crop_rect(image.width, image.height, x, y, width, height));
}

}  // namespace geometry
}  // namespace kavelon_image
