#pragma once
// One pass of the edit panel over the active frame: the working copy of its
// recipe that every control changes, and what the controls ask for beyond
// it. Nothing of it outlives the pass.

#include <cstddef>
#include <optional>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::panel {

using kavelon_domain::EditRecipe;
using kavelon_edit::Comparison;
using kavelon_edit::CropAspect;

struct BlockResets {
    bool light = false;
    bool color = false;
    bool detail = false;
    bool effects = false;
    bool curves = false;
};

struct CropRequests {
    std::optional<bool> tool;  // switch the crop tool off or on
    bool full_frame = false;
    std::optional<CropAspect> aspect;
};

struct Pass {
    std::size_t frame = 0;  // the active frame
    EditRecipe working;
    bool changed = false;
    BlockResets resets;
    CropRequests crop;
    bool vertical = true;  // control groups as columns

    // The active frame's recipe, nothing changed or asked for yet; none when
    // no frame is active.
    [[nodiscard]] static std::optional<Pass> begin(const Comparison& view);
};

// After the sections: the block resets on the working copy, then one commit
// when anything changed, then the crop requests.
void finish_edits(Comparison& view, Pass& pass);

void apply_block_resets(Pass& pass);
void apply_crop_requests(Comparison& view, const Pass& pass);

// The sections, each drawn inside its header.
void frame_selector(Comparison& view, bool vertical, kavelon_ui::UiContext& ui);
void edit_row(Comparison& view, Pass& pass, kavelon_ui::UiContext& ui);
void preset_row(const Comparison& view, Pass& pass, kavelon_ui::UiContext& ui);
void light_section(Pass& pass, kavelon_ui::UiContext& ui);
void color_section(Pass& pass, kavelon_ui::UiContext& ui);
void curves_section(Pass& pass, kavelon_ui::UiContext& ui);
void detail_section(Pass& pass, kavelon_ui::UiContext& ui);
void effects_section(Pass& pass, kavelon_ui::UiContext& ui);
void crop_section(Comparison& view, Pass& pass, kavelon_ui::UiContext& ui);

}  // namespace kavelon_app::compare::panel
