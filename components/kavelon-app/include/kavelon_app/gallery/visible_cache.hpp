#pragma once
// The visible order shared by its readers within one frame: the grid, the
// bars, the keys and the viewer each ask for it, and on a large gallery
// under a filter one computation costs more than the rest of the frame.
// Outside a frame nothing is kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "kavelon_app/gallery/gallery_search.hpp"
#include "kavelon_domain/date_period.hpp"
#include "kavelon_domain/deletion.hpp"
#include "kavelon_domain/sort.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_settings/gallery_ui.hpp"

namespace kavelon_app {

// What the order was computed from that a step of the frame may change.
struct VisibleOrderInputs {
    const kavelon_gallery::GalleryItem* items = nullptr;
    std::size_t count = 0;
    kavelon_domain::SortSpec sort;
    kavelon_domain::DeletionQueue marked;  // only while marks hide or show frames
    bool review_open = false;
    bool hide_marked = false;
    std::set<kavelon_domain::TagId> tag_filter;
    std::uint64_t tags_revision = 0;
    std::uint64_t edits_revision = 0;
    std::optional<std::size_t> viewer_index;
    GallerySearch search;
    kavelon_settings::EditedFilter edited = kavelon_settings::EditedFilter::All;
    std::optional<kavelon_domain::DatePeriod> period;
    kavelon_settings::OrientationFilter orientation = kavelon_settings::OrientationFilter::None;

    friend bool operator==(const VisibleOrderInputs&, const VisibleOrderInputs&) = default;
};

class VisibleOrderCache {
public:
    // A frame begins or ends: the items may have changed in place.
    void begin_frame() {
        in_frame_ = true;
        inputs_.reset();
    }
    void end_frame() {
        in_frame_ = false;
        inputs_.reset();
    }
    // The kept order while inside a frame and `inputs` are those it came
    // from, else `compute()`'s.
    template <class Compute>
    std::vector<std::size_t> get(VisibleOrderInputs inputs, Compute&& compute) {
        ++computed_;
        if (!in_frame_) return compute();
        if (inputs_ && *inputs_ == inputs) {
            --computed_;
            return order_;
        }
        order_ = compute();
        inputs_ = std::move(inputs);
        return order_;
    }
    // How many times the order was computed.
    [[nodiscard]] std::uint64_t computed() const { return computed_; }

private:
    bool in_frame_ = false;
    std::optional<VisibleOrderInputs> inputs_;
    std::vector<std::size_t> order_;
    std::uint64_t computed_ = 0;
};

}  // namespace kavelon_app
