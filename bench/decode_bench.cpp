// Oriented decoding of a 24-megapixel JPEG against libjpeg-turbo's own
// full-size decode of the same bytes in the same run.

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include <memory>

#include "../components/kavelon-image/tests/support/image_builders.hpp"
#include "corpus.hpp"
#include "kavelon_image/orientation.hpp"
#include "photo_like.hpp"

namespace {

// The plain decode reads no header, so these must match the size stored in the JPEG; libjpeg-turbo
// would scale the picture or refuse it otherwise.
constexpr int kWidth = kavelon_bench::kPhotoWidth, kHeight = kavelon_bench::kPhotoHeight;

const kavelon_test::Bytes& source_jpeg() { return kavelon_bench::photo_like_jpeg(); }

const kavelon_test::Bytes& turned_jpeg() {
    // Wraps the same compressed picture with EXIF orientation 6, a quarter turn, so the gap to the
    // unturned run is the cost of orienting. It is built on the first call, which happens before
    // the timed loop because the argument is evaluated first.
    static const kavelon_test::Bytes jpeg = kavelon_test::jpeg_with_exif(
        source_jpeg(), kavelon_test::ExifBuilder().shorts(kavelon_test::Ifd::Primary, 0x0112, {6}).build());
    return jpeg;
}

void BM_TurboJpegDecode24MP(benchmark::State& state) {
    const auto& jpeg = source_jpeg();
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        // Allocated inside the loop because the oriented decode also hands back a new frame per
        // pass. The buffer is left uninitialised, so no time goes on zeroing bytes the decoder
        // overwrites. Three bytes per pixel match TJPF_RGB and the pitch of 0, which means tightly
        // packed rows.
        auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{kWidth} * kHeight * 3);
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.get(), kWidth, 0, kHeight, TJPF_RGB, 0) != 0) {
            state.SkipWithError("decode failed");
            // Leaves only the loop, so the handle is still destroyed after a failure.
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(tj);
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_TurboJpegDecode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void run_decode_oriented(benchmark::State& state, const kavelon_test::Bytes& jpeg) {
    for (auto _ : state) {
        // The frame is released at the end of the pass, so freeing it is timed here just as it is
        // in the plain decode.
        auto frame = kavelon_image::orientation::decode_oriented(jpeg);
        if (!frame) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(frame->data.get());
    }
}

void BM_DecodeOriented24MP(benchmark::State& state) { run_decode_oriented(state, source_jpeg()); }
BENCHMARK(BM_DecodeOriented24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame stored on its side: decode plus a quarter turn.
void BM_DecodeOriented24MPTurned(benchmark::State& state) { run_decode_oriented(state, turned_jpeg()); }
BENCHMARK(BM_DecodeOriented24MPTurned)->Unit(benchmark::kMillisecond)->UseRealTime();

// A real camera JPEG with a large EXIF block and maker note: the oriented
// decode reads that block for the orientation, the plain decode does not.
const kavelon_test::Bytes* camera_jpeg() {
    // Read at most once; a missing file is remembered as nullopt too. The returned pointer refers
    // to this static and stays valid between benchmarks.
    static const auto bytes = [] {
        const auto path = kavelon_bench::corpus_file(kavelon_bench::kLargeExifJpeg);
        return path ? std::optional(kavelon_bench::read_all(*path)) : std::nullopt;
    }();
    return bytes ? &*bytes : nullptr;
}

void BM_TurboJpegDecodeCameraJpeg(benchmark::State& state) {
    const auto* jpeg = camera_jpeg();
    if (!jpeg) {
        state.SkipWithError("camera photographs not available (scripts/fetch-corpus)");
        return;
    }
    tjhandle tj = tjInitDecompress();
    // This picture's size is not known at compile time, so it is read from the header, once and
    // outside the timing.
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    tjDecompressHeader3(tj, jpeg->data(), jpeg->size(), &width, &height, &subsampling, &colorspace);
    for (auto _ : state) {
        auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(width) * height * 3);
        if (tjDecompress2(tj, jpeg->data(), jpeg->size(), pixels.get(), width, 0, height, TJPF_RGB, 0) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(tj);
}
BENCHMARK(BM_TurboJpegDecodeCameraJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOrientedCameraJpeg(benchmark::State& state) {
    const auto* jpeg = camera_jpeg();
    if (!jpeg) {
        state.SkipWithError("camera photographs not available (scripts/fetch-corpus)");
        return;
    }
    run_decode_oriented(state, *jpeg);
}
BENCHMARK(BM_DecodeOrientedCameraJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
