#pragma once
// The Difference and Publishing sections: each draws over copies of the
// view's settings and hands its result back, which the panel applies right
// after the section. Neither touches a recipe or the history.

#include <optional>
#include <string>

#include "kavelon_domain/overlay.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::panel {

using kavelon_domain::DifferenceSettings;
using kavelon_domain::PublicationSettings;
using kavelon_image::ImageSize;

struct DifferenceInputs {
    DifferenceSettings settings;
    std::optional<std::string> reference_name;
    bool sizes_differ = false;
    bool vertical = true;
};

struct DifferenceResult {
    std::optional<DifferenceSettings> edited;  // when a control changed a value
    bool clear_reference = false;
};

// What the Difference section is drawn from.
[[nodiscard]] DifferenceInputs difference_inputs(const kavelon_edit::Comparison& view, bool vertical);
// The reference shows a picture and some other frame's picture has another
// size.
[[nodiscard]] bool sizes_differ(const kavelon_edit::Comparison& view);

[[nodiscard]] DifferenceResult difference_controls(kavelon_ui::UiContext& ui, const DifferenceInputs& inputs);
void apply_difference(kavelon_edit::Comparison& view, const DifferenceResult& result);

// The size line of a profile for a picture, and whether the profile cuts it.
struct PublicationLine {
    kavelon_domain::OutputSize output;
    std::uint64_t estimate = 0;
    std::string text;
    bool crop_warning = false;
};
[[nodiscard]] PublicationLine publication_line(const PublicationSettings& settings, ImageSize picture);

// The picture a profile works from: the file itself for the two profiles
// that save it unchanged, else the file as the frame's recipe turns and
// crops it. None before the file's size is known.
[[nodiscard]] std::optional<ImageSize> publication_picture(const kavelon_edit::Entry& entry,
                                                           const PublicationSettings& settings);

struct PublicationInputs {
    PublicationSettings before;
    const kavelon_edit::Entry* frame = nullptr;  // the active frame
    bool vertical = true;
};

// Changes `working` in place.
void publication_controls(kavelon_ui::UiContext& ui, const PublicationInputs& inputs, PublicationSettings& working);
void apply_publication(kavelon_edit::Comparison& view, const PublicationSettings& before,
                       const PublicationSettings& working);

}  // namespace kavelon_app::compare::panel
