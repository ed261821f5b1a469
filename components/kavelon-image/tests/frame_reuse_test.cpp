#include "kavelon_image/frame_reuse.hpp"

#include <gtest/gtest.h>

#include "kavelon_image/reduced_decode.hpp"
#include "support/image_builders.hpp"
#include "support/jpeg_surgery.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;

Bytes jpeg_of(int w, int h, std::uint32_t seed) {
    return kavelon_test::encode_jpeg(kavelon_test::photo_rgb(w, h, seed), w, h);
}

std::expected<orientation::ReducedFrame, DecodeError> half(const Bytes& jpeg, FrameReuse* reuse) {
    const auto minimum = [](ImageSize full) { return ImageSize{full.width / 2, full.height / 2}; };
    return reuse ? orientation::decode_oriented_reduced(jpeg, minimum, *reuse)
                 : orientation::decode_oriented_reduced(jpeg, minimum);
}

Bytes pixels(const DecodedFrame& frame) { return Bytes(frame.bytes().begin(), frame.bytes().end()); }

// One buffer serves file after file of a size it holds, and the pixels are
// those of a decode of their own; a larger frame gets a buffer of its own
// and is kept from then on.
TEST(FrameReuse, DecodesIntoTheKeptBufferWhileFramesFit) {
    FrameReuse reuse;
    const struct {
        Bytes jpeg;
        bool same_buffer;
    } files[] = {{jpeg_of(96, 64, 0), false},
                 {jpeg_of(96, 64, 40), true},
                 {jpeg_of(64, 48, 80), true},
                 {jpeg_of(160, 96, 9), false},
                 {jpeg_of(96, 64, 3), true}};
    const std::uint8_t* kept = nullptr;
    for (const auto& f : files) {
        auto got = half(f.jpeg, &reuse);
        ASSERT_TRUE(got) << got.error().message();
        const auto alone = half(f.jpeg, nullptr);
        ASSERT_TRUE(alone);
        EXPECT_EQ(pixels(got->frame), pixels(alone->frame));
        EXPECT_EQ(got->frame.data.get() == kept, f.same_buffer)
            << got->frame.width << "x" << got->frame.height;
        kept = got->frame.data.get();
        reuse.give_back(std::move(got->frame));
    }
}

// A truncated file over a buffer that holds the previous frame's pixels
// is still an error, never that frame passed off as its own.
TEST(FrameReuse, ATruncatedFileFailsOverAFullBuffer) {
    FrameReuse reuse;
    const Bytes good = jpeg_of(96, 64, 1);
    auto first = half(good, &reuse);
    ASSERT_TRUE(first);
    reuse.give_back(std::move(first->frame));
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    EXPECT_FALSE(half(truncated, &reuse));
    auto again = half(good, &reuse);
    ASSERT_TRUE(again);
    EXPECT_EQ(pixels(again->frame), pixels(half(good, nullptr)->frame));
}

}  // namespace
