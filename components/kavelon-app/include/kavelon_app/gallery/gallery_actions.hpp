#pragma once
// What the cells of one frame asked for. Created empty each frame, filled
// while the grid is drawn and applied after it in a fixed order; a later
// cell's value replaces an earlier one, flags are OR-ed.

#include <cstdint>
#include <optional>
#include <string>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"

namespace kavelon_app {

struct PhotoTag {
    kavelon_domain::PhotoId photo;
    kavelon_domain::TagId tag;
    friend bool operator==(const PhotoTag&, const PhotoTag&) = default;
};

struct CreateTagRequest {
    kavelon_domain::PhotoId photo;
    std::string name;
    kavelon_domain::TagColor color;
    friend bool operator==(const CreateTagRequest&, const CreateTagRequest&) = default;
};

struct GalleryActions {
    std::optional<kavelon_domain::PhotoId> pick;         // toggle in the comparison selection
    std::optional<kavelon_domain::PhotoId> clicked;      // with `range` and `additive`
    std::optional<kavelon_domain::PhotoId> toggle_mark;  // deletion mark
    std::optional<PhotoTag> assign_tag;                  // a tag dropped on the frame
    std::optional<PhotoTag> toggle_tags;
    std::optional<CreateTagRequest> create_tag;
    std::optional<kavelon_domain::PhotoId> open;
    std::optional<std::string> copy_text;
    std::uint8_t copy_kind = 0;  // 0 a file name, 1 a full path
    bool compare = false;
    bool clear_selection = false;
    bool range = false;     // the click held Shift
    bool additive = false;  // the click held Ctrl or Command, not Shift

    friend bool operator==(const GalleryActions&, const GalleryActions&) = default;
};

}  // namespace kavelon_app
