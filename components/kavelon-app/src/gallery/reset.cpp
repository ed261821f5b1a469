// Everything of the previous source forgotten before another one opens.

#include "kavelon_app/app.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {

using kavelon_ui::log_buffer::Level;

// A job reading remote frames cannot go on once their source is gone.
void stop_if_remote(std::optional<RunningExport>& job, std::string_view warning) {
    if (!job || !job->reads_remote) return;
    if (job->cancel) job->cancel->store(true);
    job.reset();
    kavelon_ui::log_buffer::record(Level::Warn, "export", warning);
}

}  // namespace

void KavelonApp::reset_gallery_state(kavelon_ui::UiContext& ctx) {
    sources.opening.reset();  // the source opened now wins over one still on its way
    gallery.gallery.reset();
    gallery.item_index.clear();
    gallery.date_census = {};
    selection.active.reset();
    viewer.open_index.reset();
    viewer.opened_from_comparison = false;
    for (const auto& [id, texture] : gallery.thumbnails) ctx.textures().destroy(texture);
    gallery.thumbnails.clear();
    gallery.thumbnail_errors.clear();
    gallery.thumbnail_keys.clear();
    gallery.preview_keys.clear();
    forget_source_previews(ctx);
    site.session_cameras.counts.clear();
    // Dropping the session raises its stop flag; its threads are reaped.
    gallery.load_session.reset();
    stop_source_bound_work();
    drop_comparison();
    catalogue.cloud_moves.clear();
    selection.comparison.clear();
    selection.checked.clear();
    selection.checked_set.clear();
    selection.mark_anchor.reset();
    gallery.disk_folder.reset();
}

void KavelonApp::stop_source_bound_work() {
    if (exports.archive && exports.archive->reads_remote) {
        exports.archive_stopped_by_source = true;
        if (backends.archive) backends.archive->shutdown();
        if (backends.disk_archive) backends.disk_archive->shutdown();
        kavelon_ui::log_buffer::record(Level::Warn, "export", "экспорт остановлен: открыт другой источник");
    }
    stop_if_remote(exports.routing_copy, "копирование остановлено: открыт другой источник");
    stop_if_remote(exports.disc_images, "запись образов остановлена: открыт другой источник");
    if (!exports.routing_copy) exports.routing_session.reset();
    if (!exports.disc_images) exports.disc_session.reset();
}

}  // namespace kavelon_app
