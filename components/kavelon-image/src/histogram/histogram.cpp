/*
 * Counts luma, channel values and channel spread over a frame. The pixels are handled as one flat
 * run of blocks, without regard to rows. Each range handed out by the pool fills its own counters
 * and adds them to the shared total under a lock.
 */
#include <algorithm>
#include <mutex>

#include "edit/pixel_math.hpp"
#include "edit/row_pool.hpp"
#include "histogram/frame_stats.hpp"

namespace kavelon_image::histogram {
namespace {

constexpr std::size_t kBlock = 16 * 1024;

void add(FrameStats& into, const FrameStats& part) {
    for (std::size_t i = 0; i < 256; ++i) {
        into.hist.luma[i] += part.hist.luma[i];
        into.hist.red[i] += part.hist.red[i];
        into.hist.green[i] += part.hist.green[i];
        into.hist.blue[i] += part.hist.blue[i];
        into.spread[i] += part.spread[i];
    }
    into.hist.pixels += part.hist.pixels;
}

}  // namespace

std::uint8_t luma_bin(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The weights add up to 1, so a grey pixel lands in the bin of its own value; pure green at
    // 255 lands in bin 182.
    const float l = (0.2126f * static_cast<float>(r) + 0.7152f * static_cast<float>(g)) + 0.0722f * static_cast<float>(b);
    return px::round_u8(l);
}

FrameStats gather(const Rgba8Image& image) {
    FrameStats total;
    const std::size_t count = image.pixels.size() / 4;
    const std::uint8_t* data = image.pixels.data();
    std::mutex merge;
    rows::parallel_for((count + kBlock - 1) / kBlock, kBlock, [&](std::size_t begin, std::size_t end) {
        // Local counters keep the pixel loop free of locking; the mutex is taken once per range.
        FrameStats part;
        // The last block may be short: 40000 pixels make 3 blocks, and the third stops at 40000
        // instead of 49152.
        const std::size_t last = std::min(count, end * kBlock);
        for (std::size_t i = begin * kBlock; i < last; ++i) {
            const std::uint8_t r = data[i * 4], g = data[i * 4 + 1], b = data[i * 4 + 2];
            ++part.hist.luma[luma_bin(r, g, b)];
            ++part.hist.red[r];
            ++part.hist.green[g];
            ++part.hist.blue[b];
            const std::uint8_t mx = std::max(std::max(r, g), b), mn = std::min(std::min(r, g), b);
            part.spread[mx] += static_cast<std::uint64_t>(mx - mn);
        }
        part.hist.pixels = last - begin * kBlock;
        std::lock_guard lock(merge);
        add(total, part);
    });
    return total;
}

Histograms compute(const Rgba8Image& image) { return gather(image).hist; }

}  // namespace kavelon_image::histogram
