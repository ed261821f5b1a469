/*
 * Adds up files, bytes and originals over the placements and, when the layout uses volumes,
 * spreads the same outputs over them with next_fit, without building any path. Sizes and names
 * come from the gallery items by index, so items must be the list the placements were made from.
 */
#include "plan_figures.hpp"

#include "kavelon_export/edited_copy.hpp"

namespace kavelon_export::plan_figures {

namespace {

using kavelon_gallery::GalleryItem;

void fill_volumes(ExportSummary& summary, const placement::Placements& placed,
                  const std::vector<GalleryItem>& items, std::uint64_t capacity) {
    const auto item_of = [&](std::size_t i) -> const GalleryItem& { return items[placed.outputs[i].item]; };
    export_plan::next_fit(
        placed.outputs.size(), capacity, [&](std::size_t i) { return item_of(i).size; },
        [&](std::size_t i, std::size_t number) {
            // A volume is added when its number first comes up, and the figures go to the last
            // one. This relies on numbers that rise from 1 without gaps.
            if (summary.volumes.size() < number) summary.volumes.push_back({number, 0, 0});
            ++summary.volumes.back().files;
            summary.volumes.back().used += item_of(i).size;
        },
        [&](std::size_t i) {
            const std::string& name = item_of(i).name;
            const bool original = placed.outputs[i].recipe == placement::NO_RECIPE;
            // A skipped edited copy is listed under its own file name, which tells it from its
            // original.
            summary.skipped.push_back(original ? name : routing::edited_file_name(name));
        });
}

}  // namespace

ExportSummary sum_up(const placement::Placements& placed, const std::vector<GalleryItem>& items,
                     const ExportLayoutSetting& layout) {
    ExportSummary summary;
    summary.missing = placed.missing;
    summary.frames = placed.frames;
    summary.files = placed.outputs.size();
    for (const placement::PlacedOutput& o : placed.outputs) {
        // An edited copy counts with its item's size: a 20 MB item placed as original and copy
        // adds 40 MB.
        summary.total_bytes += items[o.item].size;
        summary.originals += o.recipe == placement::NO_RECIPE ? 1 : 0;
    }
    summary.edited = summary.files - summary.originals;
    if (layout.volumes) fill_volumes(summary, placed, items, volume_capacity(layout));
    return summary;
}

}  // namespace kavelon_export::plan_figures
