/*
 * Shrinks images with a box filter that takes the source in rows and writes RGBA. RowScaler picks
 * CopyRows when the size stays the same and BoxRows otherwise; add passes rows to it, and each
 * finished output row goes through written to the extra copies and to a chained scaler. finish
 * writes the last pending row and hands the result over. box_scale and box_scale_to_rgba do all of
 * this for a whole image at once.
 */
#include "kavelon_preview/scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "box_cells.hpp"
#include "narrow_cells.hpp"

namespace kavelon_preview {

namespace {

using kavelon_image::ImageSize;
using kavelon_image::PixelLayout;
using kavelon_image::Rgba8Image;
using namespace box;

}  // namespace

// The filter's state; `out` is the result being written.
struct RowScaler::Impl {
    explicit Impl(std::vector<std::uint8_t> storage) : out(std::move(storage)) {}
    virtual ~Impl() = default;
    virtual void add(const std::uint8_t* rows, std::uint32_t count) = 0;
    virtual void finish() = 0;
    // Rows [at, at + n) bytes of the result are final: the copies and the
    // scaler fed get them while they are still in cache.
    void written(std::size_t at, std::size_t n) {
        for (auto& copy : copies) std::memcpy(copy.data() + at, out.data() + at, n);
        // The next scaler counts these as its source rows, so it must have been built for RGBA
        // input of exactly this result's size.
        if (next) next->add(out.data() + at, static_cast<std::uint32_t>(n / row_bytes));
    }
    std::vector<std::uint8_t> out;
    std::vector<std::vector<std::uint8_t>> copies;
    // Not owned: it must stay alive until this scaler's last add or finish.
    Impl* next = nullptr;
    std::size_t row_bytes = 1;
};

namespace {

// Rows of the target's own size, widened to RGBA.
template <int Channels>
class CopyRows final : public RowScaler::Impl {
public:
    CopyRows(ImageSize size, std::vector<std::uint8_t> storage) : Impl(std::move(storage)), size_(size) {}
    void add(const std::uint8_t* rows, std::uint32_t count) override {
        const std::size_t at = std::size_t{next_} * size_.width * 4;
        std::uint8_t* o = &out[at];
        const std::size_t pixels = std::size_t{size_.width} * count;
        for (std::size_t i = 0; i < pixels; ++i, rows += Channels, o += 4) {
            std::uint8_t px[4];
            for (int k = 0; k < Channels; ++k) px[k] = rows[k];
            fill_rest<Channels>(px);
            std::memcpy(o, px, 4);
        }
        written(at, pixels * 4);
        next_ += count;
    }
    // Nothing is left over, as add writes its rows at once.
    void finish() override {}

private:
    ImageSize size_;
    std::uint32_t next_ = 0;
};

// The source rows of one output row are added up column by column first (a
// plain loop over the row that the compiler vectorises), then each cell of
// the output row sums its columns once: the per-cell work is done once per
// output row, not once per source row. `Acc` holds a column's sum over the
// rows of one output row.
template <int Channels, class Acc>
class BoxRows final : public RowScaler::Impl {
public:
    BoxRows(ImageSize from, ImageSize to, std::vector<std::uint8_t> storage)
        : Impl(std::move(storage)),
          from_(from),
          to_(to),
          edges_(column_edges(from.width, to.width)),
          narrow_(widest_span(from.width, to.width) <= kNarrowSpan &&
                  widest_span(from.width, to.width) * widest_span(from.height, to.height) <= kNarrowCells),
          divisors_(edges_),
          sums_((std::size_t{from.width} + 2) * Channels) {
        if (narrow_) {
            cells_ = narrow_cells<Channels>(edges_);
        } else {
            const std::uint64_t cell = std::uint64_t{widest_span(from.width, to.width)} * widest_span(from.height, to.height);
            // 2^24 samples of 255 sum to 4278190080, still below 2^32 (4294967296); a larger cell
            // needs 64 bits.
            wide32_ = cell <= (std::uint64_t{1} << 24);
            // The running sums may wrap: a cell's difference is still exact.
            if (wide32_) prefix32_.resize(sums_.size());
            else prefix64_.resize(sums_.size());
        }
    }

    void add(const std::uint8_t* rows, std::uint32_t count) override {
        const std::size_t stride = std::size_t{from_.width} * Channels;
        for (std::uint32_t i = 0; i < count; ++i, ++y_, rows += stride) {
            // Scaling 10 rows to 4 sends rows 0-2 to output row 0, 3-4 to row 1, 5-7 to row 2 and
            // 8-9 to row 3. The target is never taller than the source, so no output row is
            // skipped.
            const auto oy = static_cast<std::uint32_t>(std::uint64_t{y_} * to_.height / from_.height);
            if (oy != current_) flush(oy);
            Acc* s = sums_.data();
            // The first row overwrites the sums of the output row before it, so flush need not
            // clear them.
            if (rows_ == 0) {
                for (std::size_t x = 0; x < stride; ++x) s[x] = rows[x];
            } else {
                for (std::size_t x = 0; x < stride; ++x) s[x] = static_cast<Acc>(s[x] + rows[x]);
            }
            ++rows_;
        }
    }
    void finish() override {
        // A row is otherwise flushed only when the first source row of the next one arrives, which
        // never happens for the last.
        if (rows_ > 0) flush(current_);
    }

private:
    void flush(std::uint32_t next) {
        const std::size_t at = std::size_t{current_} * to_.width * 4;
        reduce_row(&out[at]);
        written(at, std::size_t{to_.width} * 4);
        current_ = next;
        rows_ = 0;
    }
    void reduce_row(std::uint8_t* o) {
        // The narrow path reads 16-bit sums, so it is compiled for that Acc alone.
        if constexpr (std::is_same_v<Acc, std::uint16_t>) {
            if (narrow_) return narrow_row<Channels>(cells_, sums_.data(), rows_, o);
        }
        if (wide32_) return wide_row<Channels>(edges_, divisors_, sums_.data(), from_.width, rows_, prefix32_, o);
        wide_row<Channels>(edges_, divisors_, sums_.data(), from_.width, rows_, prefix64_, o);
    }

    ImageSize from_, to_;
    // Must stay declared before divisors_, which is built from it.
    std::vector<std::uint32_t> edges_;
    bool narrow_;
    bool wide32_ = true;
    std::vector<NarrowCell> cells_;
    Divisors divisors_;
    std::vector<Acc> sums_;  // two more columns, always zero
    std::vector<std::uint32_t> prefix32_;
    std::vector<std::uint64_t> prefix64_;
    std::uint32_t y_ = 0, current_ = 0, rows_ = 0;
};

template <int Channels>
std::unique_ptr<RowScaler::Impl> rows_for(ImageSize from, ImageSize to, std::vector<std::uint8_t> out) {
    out.resize(std::size_t{to.width} * to.height * 4);
    if (from == to) return std::make_unique<CopyRows<Channels>>(to, std::move(out));
    // 16 bits hold the sum of 257 rows of 8-bit samples.
    if (widest_span(from.height, to.height) <= 257) {
        return std::make_unique<BoxRows<Channels, std::uint16_t>>(from, to, std::move(out));
    }
    // 258 rows of 255 already make 65790, past the 65535 that 16 bits hold.
    return std::make_unique<BoxRows<Channels, std::uint32_t>>(from, to, std::move(out));
}

// Never enlarges, not even one side: a 400 by 300 source asked for 500 by 200 stays 400 by 300. A
// zero side also means the source size.
ImageSize clamp_target(ImageSize from, ImageSize to) {
    if (to.width == 0 || to.height == 0 || to.width > from.width || to.height > from.height) return from;
    return to;
}

}  // namespace

ImageSize fit_within(ImageSize size, std::uint32_t side) {
    if (size.width <= side && size.height <= side) return size;
    // The smaller ratio makes both sides fit: 6000 by 4000 within 2048 gives 2048 by 1365. A side
    // that would round to 0 becomes 1, as the height of 10000 by 3 within 100 does.
    const double r = std::min(static_cast<double>(side) / size.width, static_cast<double>(side) / size.height);
    const auto scaled = [&](std::uint32_t v) {
        return static_cast<std::uint32_t>(std::max<long long>(1, std::llround(static_cast<double>(v) * r)));
    };
    return {scaled(size.width), scaled(size.height)};
}

RowScaler::RowScaler(ImageSize from, PixelLayout layout, ImageSize to, std::vector<std::uint8_t> storage)
    : to_(clamp_target(from, to)) {
    switch (layout) {
        case PixelLayout::Gray8: impl_ = rows_for<1>(from, to_, std::move(storage)); break;
        case PixelLayout::Rgb8: impl_ = rows_for<3>(from, to_, std::move(storage)); break;
        default: impl_ = rows_for<4>(from, to_, std::move(storage)); break;
    }
    impl_->row_bytes = std::size_t{to_.width} * 4;
}

RowScaler::RowScaler(RowScaler&&) noexcept = default;
RowScaler& RowScaler::operator=(RowScaler&&) noexcept = default;
RowScaler::~RowScaler() = default;

// Rows come from top to bottom, packed without padding, in batches of any size. Together they must
// not exceed the source height, or the output position would run past the result.
void RowScaler::add(const std::uint8_t* rows, std::uint32_t count) { impl_->add(rows, count); }

// Connect the scalers before the first add, since rows already written are not sent again. Finish
// this one before next, because its last row may only come out in finish.
void RowScaler::feed(RowScaler& next) { impl_->next = next.impl_.get(); }

// Call it before the first add: a copy receives only the rows written after it was added. The
// storage is resized to the result's size, so a buffer can be reused.
void RowScaler::copy_into(std::vector<std::uint8_t> storage) {
    storage.resize(impl_->out.size());
    impl_->copies.push_back(std::move(storage));
}

// The pixels are moved out, so the scaler is spent afterwards.
Rgba8Image RowScaler::finish() {
    impl_->finish();
    return {to_.width, to_.height, std::move(impl_->out)};
}

// Take these after finish, or the last row may be missing. They come in the order of the copy_into
// calls, and a second call returns none.
std::vector<Rgba8Image> RowScaler::copies() {
    std::vector<Rgba8Image> out;
    for (auto& copy : impl_->copies) out.push_back({to_.width, to_.height, std::move(copy)});
    impl_->copies.clear();
    return out;
}

Rgba8Image box_scale(const Rgba8Image& image, ImageSize target) {
    const ImageSize from{image.width, image.height};
    // A buffer shorter than its size claims would be read past its end, so it gives an empty
    // image, as does a zero side.
    if (image.pixels.size() < std::size_t{from.width} * from.height * 4 || from.width == 0 || from.height == 0) {
        return {};
    }
    if (clamp_target(from, target) == from) return image;
    RowScaler scaler(from, PixelLayout::Rgba8, target);
    scaler.add(image.pixels.data(), from.height);
    return scaler.finish();
}

Rgba8Image box_scale_to_rgba(const kavelon_image::DecodedFrame& frame, ImageSize target) {
    const ImageSize from{frame.width, frame.height};
    if (!frame.data || from.width == 0 || from.height == 0) return {};
    switch (frame.layout) {
        case PixelLayout::Gray8:
        case PixelLayout::Rgb8:
        case PixelLayout::Rgba8: {
            // These layouts are read straight from the frame and widened while scaling, which
            // spares a full-size RGBA copy.
            RowScaler scaler(from, frame.layout, target);
            scaler.add(frame.data.get(), from.height);
            return scaler.finish();
        }
        // Other layouts are converted at full size first.
        default: return box_scale(kavelon_image::to_rgba8(frame), target);
    }
}

}  // namespace kavelon_preview
