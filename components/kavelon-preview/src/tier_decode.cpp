/*
 * Turns encoded bytes into scaled RGBA images, with one decode feeding a chain of row scalers. For
 * a JPEG the row decoder calls back into TierReceiver: eighths comes first, as it creates the
 * Reduction that begin, band and finish work on, and bands reach it directly or through a
 * BandPipe. Other formats are decoded in full and handed to the same Reduction as one block of
 * rows. Both classes keep the order by reference, so it must outlive the decode.
 */
#include "tier_decode.hpp"

#include <algorithm>

#include "band_pipe.hpp"
#include "kavelon_image/jpeg_rows.hpp"
#include "kavelon_image/orientation.hpp"
#include "kavelon_preview/pixel_buffers.hpp"
#include "kavelon_preview/scale.hpp"

namespace kavelon_preview {

namespace {

using kavelon_image::ImageSize;
using kavelon_image::PixelLayout;
using kavelon_image::Rgba8Image;

// Decoded frames of at least this many pixels are reduced on a thread of
// their own while they are decoded.
constexpr std::uint64_t kPipedPixels = std::uint64_t{4} << 20;

// Converts upright to stored size and back, as the same swap undoes itself.
ImageSize turned(ImageSize size, bool swap) { return swap ? ImageSize{size.height, size.width} : size; }

std::size_t bytes_of(ImageSize size) { return std::size_t{size.width} * size.height * 4; }

// Every distinct size the sides ask for, each reduced once with the copies
// the order wants of it.
class Reduction {
public:
    // The order needs at least one side, since add feeds the front of the chain, and store_copy_of
    // must be an index into its sides.
    Reduction(const TierOrder& order, ImageSize upright) : order_(order), upright_(upright) {
        for (const std::uint32_t side : order.sides) {
            const ImageSize size = fit_within(upright, side);
            const auto at = std::find(sizes_.begin(), sizes_.end(), size);
            // For a new size `at` is the end, so the index is the slot the push_back below fills.
            // Sides that fit to sizes A, B, A give sizes_ {A, B} and of_side_ {0, 1, 0}.
            of_side_.push_back(static_cast<std::size_t>(at - sizes_.begin()));
            if (at == sizes_.end()) sizes_.push_back(size);
        }
    }

    // The largest size, which the rows must hold.
    ImageSize need() const {
        // Width and height are maximised separately, so the result covers every size even when no
        // single one is largest in both.
        ImageSize out;
        for (const ImageSize& s : sizes_) out = {std::max(out.width, s.width), std::max(out.height, s.height)};
        return out;
    }

    // The largest size is reduced from the rows, each smaller one from the
    // next larger one's rows as they are written: a fraction of the work,
    // on the same thread.
    void begin(ImageSize rows, PixelLayout layout, bool swap) {
        chain_.resize(sizes_.size());
        for (std::size_t t = 0; t < chain_.size(); ++t) chain_[t] = t;
        const auto area = [&](std::size_t t) { return std::uint64_t{sizes_[t].width} * sizes_[t].height; };
        // Sizes 200x100, 800x400 and 400x200 give the chain {1, 2, 0}. Areas are the same upright
        // or turned, so the order holds for both.
        std::stable_sort(chain_.begin(), chain_.end(), [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
        scalers_.resize(sizes_.size());
        // Largest first is required: each scaler takes its input size from the one before, which
        // must exist by then. The vector already has its final length, so the scalers passed to
        // feed stay in place while rows are added.
        for (std::size_t k = 0; k < chain_.size(); ++k) {
            const std::size_t t = chain_[k];
            const ImageSize size = turned(sizes_[t], swap);
            const ImageSize from = k == 0 ? rows : scalers_[chain_[k - 1]]->target();
            scalers_[t].emplace(from, k == 0 ? layout : PixelLayout::Rgba8, size, pixel_buffers::take(bytes_of(size)));
            for (std::size_t i = 0; i < copies_of(t); ++i) scalers_[t]->copy_into(pixel_buffers::take(bytes_of(size)));
            if (k > 0) scalers_[chain_[k - 1]]->feed(*scalers_[t]);
        }
    }

    void add(const std::uint8_t* rows, std::uint32_t count) { scalers_[chain_.front()]->add(rows, count); }

    TierImages finish(std::uint16_t orientation) {
        TierImages out{upright_, {}, {}, {}};
        // Down the chain: a scaler's last row reaches the next one first.
        std::vector<std::vector<Rgba8Image>> made(sizes_.size());
        for (const std::size_t t : chain_) {
            made[t].push_back(kavelon_image::orientation::apply(scalers_[t]->finish(), orientation));
            for (Rgba8Image& copy : scalers_[t]->copies()) made[t].push_back(kavelon_image::orientation::apply(std::move(copy), orientation));
        }
        // Taken off before the sides are served; copies_of counted one extra image of this size
        // for it.
        if (order_.store_copy_of) {
            out.store_copy = std::move(made[of_side_[*order_.store_copy_of]].back());
            made[of_side_[*order_.store_copy_of]].pop_back();
        }
        for (std::size_t i = 0; i < of_side_.size(); ++i) {
            std::vector<Rgba8Image>& images = made[of_side_[i]];
            if (!order_.image_per_side) {
                // Sizes are numbered in order of first use, so the count of images equals the
                // index exactly when a size is met for the first time. With of_side_ {0, 1, 0} the
                // third side finds two images and shares image 0.
                if (out.images.size() == of_side_[i]) out.images.push_back(std::move(images.front()));
                out.of_side.push_back(of_side_[i]);
                continue;
            }
            out.of_side.push_back(out.images.size());
            out.images.push_back(std::move(images.back()));
            images.pop_back();
        }
        return out;
    }

private:
    std::size_t copies_of(std::size_t t) const {
        // The scaler's own output serves one side, so only the further ones need copies. Two sides
        // of one size plus the store copy make 1 + 1 = 2 copies, three images in all. Each size
        // came from some side, so uses is at least 1.
        const auto uses = static_cast<std::size_t>(std::count(of_side_.begin(), of_side_.end(), t));
        const bool store = order_.store_copy_of && of_side_[*order_.store_copy_of] == t;
        return (order_.image_per_side ? uses - 1 : 0) + (store ? 1 : 0);
    }

    const TierOrder& order_;
    ImageSize upright_;
    std::vector<ImageSize> sizes_;  // upright
    std::vector<std::size_t> of_side_;
    std::vector<std::optional<RowScaler>> scalers_;  // by size
    std::vector<std::size_t> chain_;                 // sizes, largest first
};

// Reduces the bands into every size, in the stored orientation.
class TierReceiver final : public kavelon_image::jpeg_rows::RowReceiver {
public:
    TierReceiver(const TierOrder& order, std::uint16_t orientation) : order_(order), orientation_(orientation) {}

    unsigned eighths(ImageSize stored) override {
        // Tiers are planned upright while the decoder works in stored orientation: with a swapping
        // orientation, a stored 6000x4000 frame is planned as 4000x6000, and the need is turned
        // back to choose the scale.
        reduction_.emplace(order_, turned(stored, swap()));
        return kavelon_image::jpeg_rows::fast_eighths(stored, turned(reduction_->need(), swap()));
    }
    void begin(const kavelon_image::jpeg_rows::Layout& layout) override {
        reduction_->begin(layout.rows, layout.layout, swap());
        // Reducing a small frame costs less than handing its bands over.
        if (std::uint64_t{layout.rows.width} * layout.rows.height >= kPipedPixels) {
            // The size compared is the one after DCT scaling: 3000x2000 rows are piped, 2000x1500
            // are reduced on the decoding thread. Layouts other than Gray8 count as 3 bytes a
            // pixel here.
            const std::size_t stride = std::size_t{layout.rows.width} * (layout.layout == PixelLayout::Gray8 ? 1 : 3);
            pipe_ = BandPipe::start(stride * kavelon_image::jpeg_rows::BAND_ROWS,
                                    [this](const std::uint8_t* rows, std::uint32_t count) { reduction_->add(rows, count); });
        }
    }
    std::uint8_t* band_storage(std::size_t) override { return pipe_ ? pipe_->slot() : nullptr; }
    // With a pipe the pixels are already in the slot band_storage gave out, so only the row count
    // is published. Returning false asks the decoder to stop; without a stopped callback it goes
    // on.
    bool band(std::span<const std::uint8_t> pixels, std::uint32_t, std::uint32_t count) override {
        if (pipe_) pipe_->publish(count);
        else reduction_->add(pixels.data(), count);
        return !order_.stopped || !order_.stopped();
    }
    TierImages finish() {
        // The pipe's thread adds rows to the reduction, so it must be done before the scalers are
        // finished.
        if (pipe_) pipe_->finish();
        return reduction_->finish(orientation_);
    }

private:
    bool swap() const { return kavelon_image::orientation::swaps_dimensions(orientation_); }

    const TierOrder& order_;
    std::uint16_t orientation_;
    std::optional<Reduction> reduction_;
    std::unique_ptr<BandPipe> pipe_;  // last: it stops before the reduction goes
};

std::expected<TierImages, MediaError> decode_whole(std::span<const std::uint8_t> bytes, const TierOrder& order) {
    auto frame = kavelon_image::orientation::decode_oriented(bytes);
    if (!frame) return std::unexpected(MediaError::decode(frame.error()));
    const ImageSize upright{frame->width, frame->height};
    Reduction reduction(order, upright);
    // These layouts are fed to the scaler straight from the frame; others are widened to RGBA
    // first.
    const bool direct = frame->layout == PixelLayout::Gray8 || frame->layout == PixelLayout::Rgb8 ||
                        frame->layout == PixelLayout::Rgba8;
    const Rgba8Image widened = direct ? Rgba8Image{} : kavelon_image::to_rgba8(*frame);
    reduction.begin(upright, direct ? frame->layout : PixelLayout::Rgba8, false);
    reduction.add(direct ? frame->data.get() : widened.pixels.data(), upright.height);
    // The decode already turned the pixels upright, hence no swap above and orientation 1 here,
    // which turns nothing.
    return reduction.finish(1);
}

}  // namespace

unsigned tier_eighths(ImageSize upright, std::uint32_t side) {
    return kavelon_image::jpeg_rows::fast_eighths(upright, fit_within(upright, side));
}

std::expected<TierImages, MediaError> decode_tiers(std::span<const std::uint8_t> bytes, const TierOrder& order) {
    if (kavelon_image::guess_format(bytes) != kavelon_image::ImageFormat::Jpeg) return decode_whole(bytes, order);
    TierReceiver receiver(order, kavelon_image::orientation::read_orientation(bytes));
    auto decoded = kavelon_image::jpeg_rows::decode(bytes, receiver);
    if (!decoded) return std::unexpected(MediaError::decode(decoded.error()));
    // A stop is no decoder error but a false result; returning here keeps a partly fed reduction
    // from being finished.
    if (!*decoded) return std::unexpected(MediaError::io_text("stopped"));
    return receiver.finish();
}

}  // namespace kavelon_preview
