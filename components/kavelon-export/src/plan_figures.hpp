#pragma once
// The figures of a plan read off its placements: counts, bytes and the
// files and bytes of each volume.

#include "kavelon_export/plan.hpp"
#include "placement.hpp"

namespace kavelon_export::plan_figures {

[[nodiscard]] ExportSummary sum_up(const placement::Placements& placed,
                                   const std::vector<kavelon_gallery::GalleryItem>& items,
                                   const ExportLayoutSetting& layout);

}  // namespace kavelon_export::plan_figures
