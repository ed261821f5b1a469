#pragma once
// The application's state, one plain struct per area. Each area's panels
// and windows own their fields here; values are those after construction.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kavelon_app/chrome/browser_purpose.hpp"
#include "kavelon_app/chrome/demo_tour.hpp"
#include "kavelon_app/chrome/demo_tour_offer.hpp"
#include "kavelon_app/chrome/directory_tree.hpp"
#include "kavelon_app/chrome/disk_browser.hpp"
#include "kavelon_app/chrome/folder_availability.hpp"
#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_app/chrome/frame_timing.hpp"
#include "kavelon_app/chrome/listing_channel.hpp"
#include "kavelon_app/chrome/load_progress.hpp"
#include "kavelon_app/chrome/opening_source.hpp"
#include "kavelon_app/chrome/share_dialog.hpp"
#include "kavelon_app/sign_in/login_screen.hpp"
#include "kavelon_app/export/delivery_panel.hpp"
#include "kavelon_app/site/site_content.hpp"
#include "kavelon_app/windows/changelog.hpp"
#include "kavelon_app/export/local_album_draft.hpp"
#include "kavelon_app/export/pending_archive.hpp"
#include "kavelon_app/export/running_export.hpp"
#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_app/gallery/date_census.hpp"
#include "kavelon_app/gallery/gallery_search.hpp"
#include "kavelon_app/gallery/item_index.hpp"
#include "kavelon_app/export/pending_export.hpp"
#include "kavelon_app/export/routing_preview.hpp"
#include "kavelon_app/gallery/tag_filter.hpp"
#include "kavelon_app/gallery/visible_cache.hpp"
#include "kavelon_app/viewer/preview_cache.hpp"
#include "kavelon_app/viewer/preview_loader.hpp"
#include "kavelon_app/windows/shortcuts_dialog.hpp"
#include "kavelon_domain/app_state.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_domain/selection.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_export/iso_export.hpp"
#include "kavelon_export/outputs.hpp"
#include "kavelon_export/routing_copy.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_preview/cache_jobs.hpp"
#include "kavelon_preview/load_session.hpp"
#include "kavelon_settings/action.hpp"
#include "kavelon_settings/app_settings.hpp"
#include "kavelon_settings/appearance.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/export_layout.hpp"
#include "kavelon_settings/gallery_ui.hpp"
#include "kavelon_settings/gallery_view.hpp"
#include "kavelon_settings/key_bindings.hpp"
#include "kavelon_settings/recent_sources.hpp"
#include "kavelon_settings/routing_folders.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_settings/usage_counters.hpp"
#include "kavelon_tags/album_panel.hpp"
#include "kavelon_tags/cloud_moves.hpp"
#include "kavelon_tags/reject_marks.hpp"
#include "kavelon_tags/tag_operations.hpp"
#include "kavelon_tags/tag_window_state.hpp"
#include "kavelon_tags/trash_panel.hpp"
#include "kavelon_ui/database_window.hpp"
#include "kavelon_ui/logs_window.hpp"
#include "kavelon_ui/placement.hpp"
#include "kavelon_ui/texture_manager.hpp"
#include "kavelon_ui/toasts.hpp"

namespace kavelon_app {

using kavelon_domain::PhotoId;

// The current source and the gallery shown from it.
struct GalleryArea {
    std::optional<kavelon_domain::PhotoSource> source;
    std::optional<kavelon_domain::RemotePath> disk_folder;  // while the source is the user's Disk
    std::optional<kavelon_gallery::Gallery> gallery;
    std::unordered_map<PhotoId, kavelon_ui::TextureHandle> thumbnails;
    std::unordered_map<PhotoId, std::string> thumbnail_errors;
    std::unordered_map<PhotoId, std::set<std::uint64_t>> preview_keys;
    // The running load of the source; its messages end in `poll_load`.
    std::optional<kavelon_preview::GalleryLoadSession> load_session;
    // The stop flag of the last session that told its end (Done or Error),
    // which marks the session itself.
    kavelon_preview::CancelFlag load_ended;
    std::unordered_map<PhotoId, std::uint64_t> thumbnail_keys;  // the preview store's key of each thumbnail
    ItemIndex item_index;                                       // photo id to gallery position
    bool loading = false;
    LoadProgress load_progress;
    DateCensus date_census;
    std::vector<kavelon_domain::GoldenSelection> golden_selections;  // of the last run, in viewing order
    std::size_t golden_index = 0;                                    // the next set to load
    // The grid's measures of its last frame, which paging reads, and the
    // offset it scrolls to in its next frame.
    std::uint32_t columns = 1;
    std::uint32_t page_frames = 1;
    float row_step = 1.0f;
    float scroll_offset = 0.0f;
    std::optional<float> scroll_target;
    std::optional<std::pair<float, float>> page_offsets;  // down, up; none before the grid measured a page
    mutable VisibleOrderCache visible_cache;
    CellContextMenu cell_menu;  // the grid's, with its typed tag names
    // The user's choices for every gallery.
    kavelon_settings::GalleryUiState ui;  // its `period` is the capture-period filter
    GallerySearch search;
    TagFilterPhotos tagged;  // the photos the tag filter (the Tags window's selection) keeps
    kavelon_domain::SortSpec sort;
    kavelon_settings::GalleryViewMode view_mode = kavelon_settings::GalleryViewMode::Tiles;
    std::optional<std::uint32_t> similarity = kavelon_settings::SIMILARITY_DEFAULT_DISTANCE;  // none: off
    kavelon_domain::GoldenMode golden_mode = kavelon_domain::GoldenMode::Complete;
    kavelon_domain::GoldenOrder golden_order = kavelon_domain::GoldenOrder::HottestFirst;
};

// The full-screen viewer of one frame.
struct ViewerArea {
    std::optional<std::size_t> open_index;  // closed while empty
    std::unordered_set<PhotoId> viewed;
    kavelon_domain::OverlaySettings overlay;
    float zoom = 1.0f;
    std::array<float, 2> pan{0.0f, 0.0f};
    float wheel_accumulator = 0.0f;
    bool wheel_zoomed = false;  // the wheel movement under way zoomed
    std::optional<PhotoId> zoom_reset_photo;
    std::optional<PhotoId> last_viewed;
    bool opened_from_comparison = false;
    // Left by the viewer when it installs a tier while profiling; the next
    // frame prints it: (request number, nominal long side in pixels).
    std::optional<std::pair<std::uint64_t, std::uint32_t>> profile_record;

    // Previews: made on first use, dropped with the source.
    std::unique_ptr<ViewerPreviewLoader> loader;
    preview::PreviewCache preview_cache;
    // Of the photos whose texture the cache holds: its tier and recipe, and
    // what came with it.
    std::unordered_map<PhotoId, kavelon_preview::PreviewSize> preview_tiers;
    std::unordered_map<PhotoId, kavelon_domain::EditRecipe> preview_recipes;
    std::unordered_map<PhotoId, kavelon_preview::ChannelHistograms> histograms;
    std::unordered_set<PhotoId> histogram_requests;
    std::unordered_map<PhotoId, kavelon_image::ExifSummary> exif_summaries;
    // The shown frame without its recipe, while Ctrl is held on an edit.
    std::optional<std::pair<PhotoId, SharedTexture>> held_original;
    // The pixels of the shown frame's latest tier, for copying.
    struct HeldImage {
        PhotoId id;
        kavelon_image::Rgba8Image image;
    };
    std::optional<HeldImage> lightbox_image;

    // A photo whose recipe changed: its next preview check asks anyway.
    std::optional<PhotoId> forced_preview;
    // The recipe the viewer shows, for one photo.
    std::optional<std::pair<PhotoId, kavelon_domain::EditRecipe>> lightbox_recipe;
    // Edits of this source that could not be stored: kept until the source
    // changes, so paging away and back does not lose them.
    std::unordered_map<PhotoId, kavelon_domain::EditRecipe> unsaved_recipes;
    CellContextMenu frame_menu;  // the image area's, with its typed tag names
};

// What the user chose: the comparison set, checked frames, the active frame.
struct SelectionArea {
    kavelon_domain::Selection comparison;
    bool golden = false;
    std::vector<PhotoId> checked;
    std::unordered_set<PhotoId> checked_set;
    std::optional<std::size_t> active;
    std::optional<std::size_t> mark_anchor;  // where a range of checked frames starts

    // The checked frames become exactly these, each once, in this order.
    void check_only(std::span<const PhotoId> ids);
};

// What the catalogue keeps of photos as the gallery uses it: tags, reject
// marks and their queue, the edited markers of stored recipes, and Disk
// moves waiting for their check. Outlives every source.
struct CatalogueArea {
    CatalogueArea(kavelon_tags::TagHost& host, kavelon_tags::RejectCapture::Repaint repaint)
        : tags(host), marks(host, nullptr, {}, std::move(repaint)) {}

    kavelon_tags::TagOperations tags;
    kavelon_tags::RejectMarks marks;
    kavelon_edit::StoredEdits edits;
    kavelon_tags::CloudMoves cloud_moves;
    kavelon_tags::TrashPanel disk_trash;  // its `open` is the Disk trash window's switch
};

// Windows that open a source, and the folder tree.
struct SourcesArea {
    std::vector<kavelon_settings::RecentFolder> recent_folders;
    std::vector<kavelon_settings::RecentShare> recent_shares;
    ShareDialog share;
    DiskBrowser disk_browser;  // the Yandex Disk window
    // The folder browser, open while present; its listings come back over
    // the channel.
    std::optional<FolderBrowser> folder_browser;
    BrowserPurpose browser_purpose = BrowserPurpose::OpenGallery;
    ListingChannel<BrowserResult> browser_results;
    std::optional<DemoTourOffer> demo_tour_offer;
    std::optional<DemoTour> demo_tour;  // the running tour and its strip
    std::optional<DirectoryTreeState> directory_tree;
    ListingChannel<TreeListing> tree_results;
    std::optional<OpeningSource> opening;  // a remote source not yet in
    kavelon_ui::DatabasePanel database;
    FolderAvailability recent_availability;
};

// Everything that hands frames over.
struct ExportArea {
    kavelon_settings::RoutingFolders routing;
    kavelon_settings::ExportLayoutSetting layout;
    DeliveryPanel delivery;
    // Running jobs as a change of source sees them.
    std::optional<RunningExport> archive;
    bool archive_stopped_by_source = false;  // read and cleared with the archive's result
    // The "Export to ZIP" window: open exactly while an archive is pending.
    std::optional<PendingArchive> pending_archive;
    bool archive_dialog_open = false;
    std::optional<RunningExport> routing_copy;
    std::optional<RunningExport> disc_images;
    std::optional<kavelon_export::RoutingCopySession> routing_session;  // dropped with `routing_copy`
    std::optional<kavelon_export::IsoExportSession> disc_session;       // dropped with `disc_images`
    std::vector<PhotoId> pending_frames;   // of the copy or images started last
    std::optional<PendingExport> pending;  // waits for the confirmation
    bool confirm_open = false;             // the confirmation window shows `pending`
    std::unordered_set<PhotoId> exported;  // frames exported in this run
    // The album windows: on the user's Disk, and as a new local folder.
    kavelon_tags::AlbumPanel album;
    LocalAlbumDraft local_album;
    kavelon_tags::AlbumFolderMaker album_folder;  // the local album's folder being made
};

// The site service and the usage figures.
struct SiteArea {
    std::vector<std::string> hosts;
    std::string installation_id;  // made on the first frame
    std::optional<std::string> last_announced_version;
    kavelon_settings::UsageCounters session_counters;
    kavelon_settings::UsageCounters flushed_counters;
    kavelon_settings::UsageCounters pending_counters;
    kavelon_settings::CameraCounts session_cameras;
    kavelon_settings::CameraCounts pending_cameras;
    std::optional<kavelon_settings::SealedReport> sealed_report;
    UpdateChecker update_checker;
    AboutTextLoader about_loader;
    ReportOutcome report_outcome = ReportOutcome::NoAttempt;
    std::optional<site::ReportReceiver> report_inflight;
    std::optional<std::chrono::steady_clock::time_point> last_report_attempt;
    // The monotonic clock of the report interval; tests set their own.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The frame around the views: status line, banners, toolbar, language.
struct ChromeArea {
    // The status line, kept as keys and values: what it says follows a
    // change of language while it stands.
    i18n::Message status;
    kavelon_ui::Toasts toasts;
    kavelon_domain::AppState central_view = kavelon_domain::AppState::Unauthenticated;
    bool chrome_visible = true;
    float toolbar_height = 0.0f;
    // The lowest screen edge of the bars drawn this frame (the toolbar, a
    // view's own toolbar): the banners stand below it.
    float bars_bottom = 0.0f;
    float demo_tour_height = 0.0f;  // the tour strip's, as last measured
    // The room the tree panel and the status bar took this frame.
    float tree_width = 0.0f;
    float status_height = 0.0f;
    std::optional<kavelon_ui::TextureHandle> brand_logo;
    bool key_consumed = false;
    i18n::Lang language = i18n::Lang::Ru;
    kavelon_settings::Theme theme = kavelon_settings::Theme::System;
    kavelon_settings::KeyBindings key_bindings;
    kavelon_settings::AppSettings general;
    FrameTiming frame_timing;
    ScrollTracker scroll_tracker;
    float toolbar_slide = 1.0f;  // 0 hidden … 1 shown, before easing
    std::optional<kavelon_settings::Theme> applied_theme;  // the toolkit's colours
};

// Open switches of the floating windows and where they were drawn.
struct WindowsArea {
    bool welcome = false;
    bool about = false;
    bool about_focus = false;  // the next frame gives the About window the focus
    bool license = false;
    bool stats = false;
    bool settings = false;
    bool settings_opened = false;  // once per run: the first opening measures the cache
    bool changelog = false;
    bool changelog_full_history = false;
    bool changelog_technical = false;
    std::optional<Changelog> user_changelog;
    std::optional<Changelog> technical_changelog;
    i18n::Lang changelog_lang = i18n::Lang::Ru;  // the language both are read in
    std::optional<kavelon_ui::TextureHandle> about_qr;
    bool routing = false;
    std::string routing_new_folder;  // the routing window's "New folder:" draft
    RoutingPreview routing_preview;
    bool golden_help = false;
    // The "Tags" window; its selected tags are the gallery's tag filter.
    kavelon_tags::TagWindowState tag_window;
    std::optional<kavelon_domain::TagId> pending_tag_delete;  // asked "Delete?" and waiting
    ShortcutsDialog shortcuts;
    bool database = false;
    kavelon_ui::LogsWindowState logs;
    // Open windows: frames drawn since opening, where they open, and for
    // one that keeps its place, where it settled and its widest width.
    struct Shown {
        int frames = 0;
        ImVec2 centre;
        ImVec2 corner;
        float width = 0.0f;
    };
    std::unordered_map<ImGuiID, Shown> shown;
    kavelon_ui::WindowPlacement placement;
};

// Yandex sign-in: the panel's state and the sign-in window's switch.
struct SignInArea {
    LoginScreen screen;
    bool window_open = false;
};

// What the first frames do once.
struct StartupFlags {
    bool desktop = false;
    bool settings_restored = false;
    bool restore_started = false;
    bool update_check_started = false;
    std::optional<std::filesystem::path> requested_demo;
};

// The preview store's jobs and the cells they share with their threads:
// budget, busy flag, usage and clear-outcome slots.
struct PreviewStoreArea {
    kavelon_preview::CacheJobs jobs;
};

// The compare view: the open comparison or single editor, the comparison
// kept aside while the single editor runs, the viewer frame the editor
// returns to, and the view switches as last stored.
struct CompareArea {
    std::optional<kavelon_edit::Comparison> open;
    std::optional<kavelon_edit::Comparison> suspended;
    std::optional<PhotoId> editor_return;
    std::optional<kavelon_settings::CompareUiState> stored_ui;
    std::uint64_t started = 0;  // comparisons opened since the program began
    // How the views' render workers read a frame; tests give their own.
    kavelon_edit::render::DecodeFn decode = kavelon_edit::render::decode_preview;
};

}  // namespace kavelon_app
