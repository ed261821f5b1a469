#pragma once
// One export plan: the outputs, their volumes and the items the copy
// worker is given, with the counts the windows show. UI thread.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "kavelon_export/copy_item.hpp"
#include "kavelon_export/outputs.hpp"
#include "kavelon_export/volumes.hpp"

namespace kavelon_export {

struct ExportPreview {
    std::vector<RoutingCopyItem> items;  // one per output that will be written
    ExportPlan plan;                     // empty when volumes are off
    std::size_t files = 0;
    std::uint64_t total_bytes = 0;  // skipped outputs included
    std::size_t missing = 0;
    std::size_t frames = 0;
    std::size_t originals = 0;
    std::size_t edited = 0;
};

// What the routing window shows of a plan: its counts and each volume's
// files and bytes, without the items to copy.
struct VolumeSummary {
    std::size_t number = 1;
    std::size_t files = 0;
    std::uint64_t used = 0;
    friend bool operator==(const VolumeSummary&, const VolumeSummary&) = default;
};

struct ExportSummary {
    std::vector<VolumeSummary> volumes;  // empty when volumes are off
    std::vector<std::string> skipped;    // names of outputs larger than a volume
    std::size_t files = 0;
    std::uint64_t total_bytes = 0;
    std::size_t missing = 0;
    std::size_t frames = 0;
    std::size_t originals = 0;
    std::size_t edited = 0;
    friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};

// The output as a file to pack: an edited copy under its "_ed" name.
[[nodiscard]] PlanFile place_export(const ExportOutput& output);

// Refuses as `collect_export_outputs` does.
std::expected<ExportPreview, std::string> plan_export_in_mode(const ExportSource& source,
                                                             std::span<const PhotoId> ids, ExportMode mode);

// The figures of `plan_export_in_mode` without a path or a name made per
// output (recipes are only checked, by `has_recipe` where given): cheap
// enough for a window that plans again on every change.
std::expected<ExportSummary, std::string> summarise_export(const ExportSource& source,
                                                           std::span<const PhotoId> ids, ExportMode mode);

}  // namespace kavelon_export
