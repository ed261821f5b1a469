// A built gallery becomes the current one, reconnected with the catalogue.

#include "kavelon_app/app.hpp"
#include "kavelon_gallery/exif_metadata.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_local/scan.hpp"

namespace kavelon_app {

// Takes ownership of the built gallery. State tied to the old items is cleared first; then
// similarity, edited markers and photo keys are worked out on the installed copy, because they
// need its final place in gallery.gallery.
void KavelonApp::install_gallery(kavelon_gallery::Gallery built) {
    chrome.status =
        i18n::Message(i18n::keys::frames_arg0,
                        {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(built.items.size()))}});
    gallery.date_census = DateCensus::from_items(built.items);
    // The frame count and the date census above read built, so they must come before this move.
    gallery.gallery = std::move(built);
    gallery.item_index.clear();
    // The sets hold positions in the old items, which would point at other frames in the new
    // gallery.
    gallery.golden_selections.clear();
    gallery.golden_index = 0;
    selection.golden = false;
    gallery.scroll_target = 0.0f;
    gallery.scroll_offset = 0.0f;
    gallery.row_step = 1.0f;
    gallery.columns = 1;
    gallery.page_frames = 1;
    gallery.page_offsets.reset();
    chrome.central_view = kavelon_domain::AppState::Gallery;

    kavelon_gallery::Gallery& current = *gallery.gallery;
    // The threshold goes in before the recompute, which takes no argument and works on the
    // gallery's own state.
    current.similarity_threshold = gallery.similarity;
    current.recompute_similarity();
    current.golden_mode = gallery.golden_mode;
    // Markers first: a frame edited under its own id never takes another's rows.
    const std::unordered_set<PhotoId> recipe_ids = catalogue.edits.refresh_edited(current);
    catalogue.cloud_moves.clear();
    // Needs the ids returned by refresh_edited, so it cannot move above that call.
    adopt_photo_keys(recipe_ids);
    catalogue.marks.prune_stale_deletion(&current);
}

// Runs the scan and the build on the calling thread and returns the frame count or an error text.
// install_gallery is reached only after every step succeeds, so a failure leaves the installed
// gallery in place.
std::expected<std::size_t, std::string> KavelonApp::scan_folder_sync(const std::filesystem::path& folder) {
    auto source = kavelon_local::scan::source_for_root(folder);
    if (!source) return std::unexpected(source.error().message());
    const auto* local = std::get_if<kavelon_domain::LocalSource>(&*source);
    if (local == nullptr) return std::unexpected(std::string("a local source always has a root"));
    gallery.source = *source;
    const std::filesystem::path root(local->root);
    auto photos = kavelon_local::scan::scan_directory(root, kavelon_local::ScanOptions::defaults());
    if (!photos) return std::unexpected(photos.error().message());
    auto built = kavelon_gallery::build_local_gallery_progress(
        root, std::move(*photos), gallery.sort, {}, {}, kavelon_gallery::ExifMetadata::read_from_local);
    if (!built) return std::unexpected(std::string("сканирование было прервано"));
    // Read before the move below hands the items over.
    const std::size_t count = built->items.size();
    install_gallery(std::move(*built));
    return count;
}

}  // namespace kavelon_app
