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

ImageSize turned(ImageSize size, bool swap) { return swap ? ImageSize{size.height, size.width} : size; }

// Every distinct size the sides ask for, each reduced once with the copies
// the order wants of it.
class Reduction {
public:
    Reduction(const TierOrder& order, ImageSize upright) : order_(order), upright_(upright) {
        for (const std::uint32_t side : order.sides) {
            const ImageSize size = fit_within(upright, side);
            const auto at = std::find(sizes_.begin(), sizes_.end(), size);
            of_side_.push_back(static_cast<std::size_t>(at - sizes_.begin()));
            if (at == sizes_.end()) sizes_.push_back(size);
        }
    }

    // The largest size, which the rows must hold.
    ImageSize need() const {
        ImageSize out;
        for (const ImageSize& s : sizes_) out = {std::max(out.width, s.width), std::max(out.height, s.height)};
        return out;
    }

    void begin(ImageSize rows, PixelLayout layout, bool swap) {
        for (std::size_t t = 0; t < sizes_.size(); ++t) {
            const ImageSize size = turned(sizes_[t], swap);
            RowScaler& scaler = scalers_.emplace_back(rows, layout, size,
                                                      pixel_buffers::take(std::size_t{size.width} * size.height * 4));
            for (std::size_t i = 0; i < copies_of(t); ++i) {
                scaler.copy_into(pixel_buffers::take(std::size_t{size.width} * size.height * 4));
            }
        }
    }

    void add(const std::uint8_t* rows, std::uint32_t count) {
        for (RowScaler& scaler : scalers_) scaler.add(rows, count);
    }

    TierImages finish(std::uint16_t orientation) {
        TierImages out{upright_, {}, {}, {}};
        std::vector<std::vector<Rgba8Image>> made;
        for (RowScaler& scaler : scalers_) {
            std::vector<Rgba8Image>& images = made.emplace_back();
            images.push_back(kavelon_image::orientation::apply(scaler.finish(), orientation));
            for (Rgba8Image& copy : scaler.copies()) images.push_back(kavelon_image::orientation::apply(std::move(copy), orientation));
        }
        if (order_.store_copy_of) {
            out.store_copy = std::move(made[of_side_[*order_.store_copy_of]].back());
            made[of_side_[*order_.store_copy_of]].pop_back();
        }
        for (std::size_t i = 0; i < of_side_.size(); ++i) {
            std::vector<Rgba8Image>& images = made[of_side_[i]];
            if (!order_.image_per_side) {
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
        const auto uses = static_cast<std::size_t>(std::count(of_side_.begin(), of_side_.end(), t));
        const bool store = order_.store_copy_of && of_side_[*order_.store_copy_of] == t;
        return (order_.image_per_side ? uses - 1 : 0) + (store ? 1 : 0);
    }

    const TierOrder& order_;
    ImageSize upright_;
    std::vector<ImageSize> sizes_;  // upright
    std::vector<std::size_t> of_side_;
    std::vector<RowScaler> scalers_;
};

// Reduces the bands into every size, in the stored orientation.
class TierReceiver final : public kavelon_image::jpeg_rows::RowReceiver {
public:
    TierReceiver(const TierOrder& order, std::uint16_t orientation) : order_(order), orientation_(orientation) {}

    unsigned eighths(ImageSize stored) override {
        reduction_.emplace(order_, turned(stored, swap()));
        return kavelon_image::jpeg_rows::fast_eighths(stored, turned(reduction_->need(), swap()));
    }
    void begin(const kavelon_image::jpeg_rows::Layout& layout) override {
        reduction_->begin(layout.rows, layout.layout, swap());
        // Reducing a small frame costs less than handing its bands over.
        if (std::uint64_t{layout.rows.width} * layout.rows.height >= kPipedPixels) {
            const std::size_t stride = std::size_t{layout.rows.width} * (layout.layout == PixelLayout::Gray8 ? 1 : 3);
            pipe_ = BandPipe::start(stride * kavelon_image::jpeg_rows::BAND_ROWS,
                                    [this](const std::uint8_t* rows, std::uint32_t count) { reduction_->add(rows, count); });
        }
    }
    std::uint8_t* band_storage(std::size_t) override { return pipe_ ? pipe_->slot() : nullptr; }
    bool band(std::span<const std::uint8_t> pixels, std::uint32_t, std::uint32_t count) override {
        if (pipe_) pipe_->publish(count);
        else reduction_->add(pixels.data(), count);
        return !order_.stopped || !order_.stopped();
    }
    TierImages finish() {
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
    const bool direct = frame->layout == PixelLayout::Gray8 || frame->layout == PixelLayout::Rgb8 ||
                        frame->layout == PixelLayout::Rgba8;
    const Rgba8Image widened = direct ? Rgba8Image{} : kavelon_image::to_rgba8(*frame);
    reduction.begin(upright, direct ? frame->layout : PixelLayout::Rgba8, false);
    reduction.add(direct ? frame->data.get() : widened.pixels.data(), upright.height);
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
    if (!*decoded) return std::unexpected(MediaError::io_text("stopped"));
    return receiver.finish();
}

}  // namespace kavelon_preview
