/*
 * Collects the outputs of an export and turns them into preview items with their folders, counts
 * and total bytes. When the layout asks for volumes, the outputs are packed first, and each one's
 * assignment then puts a volume folder in front of its own folder. The summary takes another path,
 * through a fresh ExportPlanner that keeps nothing between calls.
 */
#include "kavelon_export/plan.hpp"

#include "kavelon_export/edited_copy.hpp"
#include "kavelon_export/layout.hpp"
#include "kavelon_export/planner.hpp"

namespace kavelon_export {

PlanFile place_export(const ExportOutput& output) {
    return {output.original ? output.name : routing::edited_file_name(output.name), output.dir, output.size};
}

std::expected<ExportPreview, std::string> plan_export_in_mode(const ExportSource& source,
                                                             std::span<const PhotoId> ids, ExportMode mode) {
    auto collected = collect_export_outputs(source, ids, mode);
    if (!collected) return std::unexpected(std::move(collected.error()));
    ExportPreview preview;
    preview.missing = collected->missing;
    preview.frames = collected->frames;
    auto& outputs = collected->outputs;
    preview.files = outputs.size();
    const bool volumes = source.layout.volumes;
    if (volumes) {
        std::vector<PlanFile> files;
        files.reserve(outputs.size());
        // The files keep the order of the outputs, because the assignment is read back below with
        // the same index.
        for (const ExportOutput& output : outputs) files.push_back(place_export(output));
        preview.plan = export_plan::pack(std::move(files), volume_capacity(source.layout));
    }
    preview.items.reserve(outputs.size());
    std::vector<std::string> volume_names;
    for (const Volume& volume : preview.plan.volumes) volume_names.push_back(volume_folder_name(volume.number));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        ExportOutput& output = outputs[i];
        preview.total_bytes += output.size;
        if (output.original) ++preview.originals;
        std::string dir;
        if (volumes) {
            const auto& assigned = preview.plan.assignment[i];
            // An output without a volume gets no preview item but is already in files, total_bytes
            // and perhaps originals, so items can be shorter than files.
            if (!assigned) continue;
            // Volume numbers count from 1, so an assignment of 3 reads volume_names[2].
            dir = volume_names[*assigned - 1];
            routing::push_component(dir, output.dir);
        } else {
            dir = std::move(output.dir);
        }
        preview.items.push_back(
            {std::move(output.source), std::move(output.name), std::move(dir), std::move(output.recipe), output.original});
    }
    // Whatever is not an original is an edited copy: 10 files with 6 originals leave 4.
    preview.edited = preview.files - preview.originals;
    return preview;
}

std::expected<ExportSummary, std::string> summarise_export(const ExportSource& source,
                                                           std::span<const PhotoId> ids, ExportMode mode) {
    return ExportPlanner().summarise(source, ids, mode, {});
}

}  // namespace kavelon_export
