// Moves the Disk confirmed: the rows of each old key follow its frame.

#include <unordered_set>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

void KavelonApp::poll_cloud_moves(kavelon_ui::UiContext& ctx) {
    // The callback captures the repainter by value and not the context, which is only borrowed for
    // this call.
    const auto confirmed = catalogue.cloud_moves.poll(backends.disk_source, [repainter = ctx.repainter()] {
        if (repainter) repainter->request_repaint();
    });
    if (!confirmed || confirmed->empty() || !gallery.gallery) return;
    // A set of the listed ids spares a walk through the gallery for each confirmed move.
    std::unordered_set<PhotoId> listed;
    for (const auto& item : gallery.gallery->items) listed.insert(item.id);
    std::vector<MovePair> moves;
    std::unordered_set<PhotoId> recipe_ids;
    for (const auto& candidate : *confirmed) {
        // Only moves whose new id is in the open gallery are adopted: of five confirmed with two
        // outside it, three pairs remain. As this check comes first, recipe_ids holds only old ids
        // that also stand in moves.
        if (!listed.contains(candidate.new_id)) continue;
        moves.emplace_back(candidate.old_id, candidate.new_id);
        if (candidate.had_edit) recipe_ids.insert(candidate.old_id);
    }
    if (moves.empty()) return;
    kavelon_ui::log_buffer::record(kavelon_ui::log_buffer::Level::Info, "identity",
                                   "источник подтвердил перемещение облачных кадров: подписи перенесены на " +
                                       std::to_string(moves.size()) + " новых id");
    apply_adoption(moves, recipe_ids);
}

}  // namespace kavelon_app
