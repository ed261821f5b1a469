#pragma once
// The gallery's scroll area: a child window whose content height is the
// bands' total, of which only the bands meeting the viewport are laid out.
// The toolkit has no viewport callback, so the pass finds them itself by
// binary search over the band offsets. UI thread only.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "kavelon_app/gallery/gallery_bands.hpp"

namespace kavelon_app {

// What the calling view draws for one row band: it allocates the row and
// draws its cells.
class RowDrawer {
public:
    virtual ~RowDrawer() = default;
    virtual void draw_row(const GalleryBand& band) = 0;
};

struct VirtualBandsOutcome {
    std::size_t bands_shown = 0;
    std::size_t cells_shown = 0;
    float scroll_offset = 0.0f;  // within the scrollable range
    bool background_clicked = false;
    BandRange shown;             // the bands laid out
    PageMeasure page;            // from the offset this frame ended at
};

struct ScrollRequest {
    std::optional<float> target;  // applied once, before anything else
    float wheel = 0.0f;           // points of smooth wheel movement this frame
    float previous = 0.0f;        // the offset the last frame ended at
};

namespace gallery_bands {

// A 30-point header: the title, "  ·  " and the group's frame count.
void band_header(const std::string& title, std::size_t count);

// The scroll area "kavelon_gallery_scroll", filling the space left.
VirtualBandsOutcome virtual_bands(std::span<const GalleryBand> bands, const ScrollRequest& scroll, RowDrawer& rows);

}  // namespace gallery_bands

}  // namespace kavelon_app
