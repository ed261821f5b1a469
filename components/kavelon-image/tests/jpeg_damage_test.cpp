#include <gtest/gtest.h>

#include <thread>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/jpeg_rows.hpp"
#include "kavelon_image/orientation.hpp"
#include "kavelon_image/reduced_decode.hpp"
#include "support/image_builders.hpp"
#include "support/jpeg_surgery.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;

struct Sample {
    const char* name;
    Bytes bytes;
};

// What a decode gave: the pixels, or the kind of error.
struct Outcome {
    std::optional<Bytes> pixels;
    std::optional<DecodeError::Kind> error;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    if (o.error) {
        *os << "error " << static_cast<int>(*o.error);
    } else {
        *os << o.pixels->size() << " bytes of pixels, first "
            << (o.pixels->empty() ? 0 : int((*o.pixels)[0]));
    }
}

Outcome decode(const Bytes& bytes) {
    const auto frame = orientation::decode_oriented(bytes);
    if (!frame) return {std::nullopt, frame.error().kind};
    return {Bytes(frame->bytes().begin(), frame->bytes().end()), std::nullopt};
}

// The DCT-scaled decode at half size, as thumbnails and previews use it.
Outcome decode_reduced(const Bytes& bytes) {
    const auto reduced = orientation::decode_oriented_reduced(
        bytes, [](ImageSize full) { return ImageSize{full.width / 2, full.height / 2}; });
    if (!reduced) return {std::nullopt, reduced.error().kind};
    return {Bytes(reduced->frame.bytes().begin(), reduced->frame.bytes().end()), std::nullopt};
}

// Band by band at half size, the way the viewer's tiers decode.
class KeepRows final : public jpeg_rows::RowReceiver {
public:
    unsigned eighths(ImageSize) override { return 4; }
    void begin(const jpeg_rows::Layout&) override {}
    bool band(std::span<const std::uint8_t> pixels, std::uint32_t, std::uint32_t) override {
        rows.insert(rows.end(), pixels.begin(), pixels.end());
        return true;
    }
    Bytes rows;
};

Outcome decode_rows(const Bytes& bytes) {
    KeepRows keep;
    const auto done = jpeg_rows::decode(bytes, keep);
    if (!done) return {std::nullopt, done.error().kind};
    return {keep.rows, std::nullopt};
}

using Decoder = Outcome (*)(const Bytes&);

// The outcome on a thread that decoded nothing before.
Outcome decode_on_fresh_thread(Decoder decoder, const Bytes& bytes) {
    Outcome out;
    std::thread([&] { out = decoder(bytes); }).join();
    return out;
}

Bytes restart_jpeg() {
    return kavelon_test::encode_jpeg_with_restarts(kavelon_test::photo_rgb(128, 96), 128, 96, 1);
}

// Stray bytes ahead of the first restart marker: every pixel is still there.
Bytes stray_before_restart() {
    const Bytes jpeg = restart_jpeg();
    return kavelon_test::inserted(jpeg, *kavelon_test::find_marker(jpeg, 0xD0), Bytes(16, 0));
}

Bytes grey_jpeg() {
    Bytes rgb;
    for (int i = 0; i < 16 * 16; ++i)
        rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    return kavelon_test::encode_jpeg(rgb, 16, 16);
}

// A file that defines no Huffman tables of its own, as motion-JPEG frames
// do: the decoder's standard tables apply.
Bytes standard_tables() { return kavelon_test::without_segments(grey_jpeg(), 0xC4); }

// A table between the scan and the end is read after the pixels, but a
// reused decoder keeps it. This one, AC symbols in a DC slot, cannot decode
// a scan. With `stray` a byte stands ahead of it.
Bytes table_after_scan(bool stray) {
    const Bytes jpeg = standard_tables();
    Bytes tail = kavelon_test::huffman_table(grey_jpeg(), 1, 0);
    tail[4] = 0x00;
    if (stray) tail.insert(tail.begin(), 0x00);
    return kavelon_test::inserted(jpeg, jpeg.size() - 2, tail);
}

// The stray bytes above, and 200 bytes lost in the middle of the scan.
Bytes stray_and_lost_bytes() {
    const Bytes jpeg = stray_before_restart();
    const std::size_t scan = *kavelon_test::find_marker(jpeg, 0xDA);
    return kavelon_test::erased(jpeg, scan + (jpeg.size() - scan) / 2, 200);
}

std::vector<Sample> samples() {
    const Bytes clean = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(16, 16), 16, 16);
    Bytes cut(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(clean.size() / 2));
    cut.insert(cut.end(), {0xFF, 0xD9});
    return {
        {"clean", clean},
        {"restarts", restart_jpeg()},
        {"stray before restart", stray_before_restart()},
        {"standard tables", standard_tables()},
        {"table after the scan", table_after_scan(false)},
        {"stray byte before a table after the scan", table_after_scan(true)},
        {"stray and lost bytes", stray_and_lost_bytes()},
        {"cut", cut},
        {"header only", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9}},
    };
}

void expect_outcome_of_bytes_alone(Decoder decoder) {
    // The decoder of a thread is reused: whatever the file before it left
    // behind must not change what the next file gives.
    const auto all = samples();
    std::vector<Outcome> expected;
    for (const auto& s : all) expected.push_back(decode_on_fresh_thread(decoder, s.bytes));
    for (std::size_t a = 0; a < all.size(); ++a) {
        for (std::size_t b = 0; b < all.size(); ++b) {
            std::thread([&] {
                (void)decoder(all[a].bytes);
                EXPECT_EQ(decoder(all[b].bytes), expected[b]) << all[b].name << " after " << all[a].name;
                EXPECT_EQ(decoder(all[b].bytes), expected[b]) << all[b].name << " twice after " << all[a].name;
            }).join();
        }
    }
}

TEST(JpegDamage, OutcomeDependsOnTheBytesAlone) { expect_outcome_of_bytes_alone(decode); }

TEST(JpegDamage, ReducedOutcomeDependsOnTheBytesAlone) { expect_outcome_of_bytes_alone(decode_reduced); }

TEST(JpegDamage, BandOutcomeDependsOnTheBytesAlone) { expect_outcome_of_bytes_alone(decode_rows); }

TEST(JpegDamage, StrayBytesAloneKeepEveryPixel) {
    const Outcome restarts = decode(restart_jpeg());
    ASSERT_TRUE(restarts.pixels);
    EXPECT_EQ(decode(stray_before_restart()), restarts);

    const Outcome clean = decode(grey_jpeg());
    ASSERT_TRUE(clean.pixels);
    EXPECT_EQ(decode(standard_tables()), clean);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(decode(table_after_scan(true)), clean) << "decode " << i;
}

TEST(JpegDamage, StrayBytesDoNotExcuseOtherDamage) {
    // Each file below also has stray bytes ahead of a marker, which alone
    // would be harmless.
    const Bytes stray = stray_before_restart();
    const std::size_t end = stray.size() - 2;
    const std::vector<std::pair<const char*, Bytes>> damaged = {
        {"200 bytes lost mid-scan", stray_and_lost_bytes()},
        {"bytes lost before a later restart",
         kavelon_test::erased(stray, *kavelon_test::find_marker(stray, 0xD1) - 60, 40)},
        {"bytes lost late in the scan", kavelon_test::erased(stray, end - 300, 40)},
        {"cut short before the end marker", kavelon_test::erased(stray, end - 400, 400)},
    };
    for (const auto& [name, bytes] : damaged) {
        const auto frame = orientation::decode_oriented(bytes);
        ASSERT_FALSE(frame) << name;
        EXPECT_EQ(frame.error().kind, DecodeError::Kind::Corrupt) << name;
        EXPECT_EQ(decode_rows(bytes).error, DecodeError::Kind::Corrupt) << name << ", band by band";
    }
}

}  // namespace
