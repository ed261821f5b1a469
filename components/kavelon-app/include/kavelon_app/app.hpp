#pragma once
// The application object: the state of every area, the backends and the
// frame. It composes panels and windows; their code lives in their own
// files. Used on the UI thread only.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "kavelon_app/areas.hpp"
#include "kavelon_app/backends.hpp"
#include "kavelon_app/chrome/toolbar_requests.hpp"
#include "kavelon_app/gallery/gallery_actions.hpp"
#include "kavelon_app/gallery/gallery_keys.hpp"
#include "kavelon_app/gallery/period_filter.hpp"
#include "kavelon_app/repaint_relay.hpp"
#include "kavelon_app/viewer/deleted_frame.hpp"
#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_export/outputs.hpp"
#include "kavelon_settings/first_frame.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

inline constexpr std::string_view PROGRAM_VERSION = "1.507.0";

// The status texts of a finished archive export.
struct ArchiveTexts {
    i18n::Key written;
    i18n::Key written_skipping;
};

// Reads one environment variable: its value, or nothing when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// LC_ALL, LC_MESSAGES, LANG in that order: the first that names a known
// language decides; Russian when none does.
[[nodiscard]] i18n::Lang language_from_locale(const Environment& env);

// Runs, once and in this order, cleanup, eviction by age and eviction to the
// budget on a detached thread named "kavelon-cache-maintenance" (cut to the
// system's 15 bytes); on the calling thread when no thread can start.
void schedule_cache_maintenance(const kavelon_preview::SharedPreviewCache& store, std::chrono::seconds lifetime,
                                std::uint64_t budget_bytes);

// The tag operations reach the status line and the photo keys through it.
namespace viewer {
struct LightboxFrame;
}  // namespace viewer

// Whether opening this frame starts the comparison instead of the viewer:
// only when it is one of at least two selected frames.
[[nodiscard]] bool opens_comparison(const kavelon_domain::Selection& selection, const PhotoId& id);

class KavelonApp final : public kavelon_tags::TagHost {
public:
    using Clock = std::chrono::steady_clock;

    // Every area at its starting values and no backends. Reads the locale
    // variables and nothing else; touches no file.
    KavelonApp();
    explicit KavelonApp(const Environment& env);
    // Shut-down steps, then the fields in declaration order.
    ~KavelonApp() override;
    KavelonApp(const KavelonApp&) = delete;
    KavelonApp& operator=(const KavelonApp&) = delete;

    // Installs the store behind the suppressing wrapper, sets the budget cell
    // and starts the start-up maintenance with the construction values.
    KavelonApp& with_preview_cache(kavelon_preview::SharedPreviewCache store);

    // One frame: every step below in this order.
    void ui(kavelon_ui::UiContext& ctx);

    // The frame's steps. Each area's step is filled in by its own files.
    void handle_close_request(kavelon_ui::UiContext& ctx);
    void print_preview_profile(kavelon_ui::UiContext& ctx);
    void poll_update_check(kavelon_ui::UiContext& ctx);
    void poll_usage_reports(kavelon_ui::UiContext& ctx);
    void poll_sign_in(kavelon_ui::UiContext& ctx);
    void restore_user_state(kavelon_ui::UiContext& ctx);  // first frame only
    void take_requested_demo(kavelon_ui::UiContext& ctx);
    void apply_language_and_theme(kavelon_ui::UiContext& ctx);
    void handle_global_keys(kavelon_ui::UiContext& ctx);
    void handle_pasted_link(kavelon_ui::UiContext& ctx);
    void update_chrome_visibility();
    // The demo tour's strip along the top edge, and its next step when due.
    void render_demo_tour(kavelon_ui::UiContext& ctx);
    void toolbar_hand_off(kavelon_ui::UiContext& ctx);
    void body(kavelon_ui::UiContext& ctx);
    void check_for_release(kavelon_ui::UiContext& ctx);
    void announce_new_version(kavelon_ui::UiContext& ctx);
    void apply_background_results(kavelon_ui::UiContext& ctx);
    void draw_floating_windows(kavelon_ui::UiContext& ctx);
    void draw_notifications(kavelon_ui::UiContext& ctx);
    void record_frame_time(Clock::time_point start);

    // The background results, in this order within their step. Every
    // decoded tier waiting in the viewer's loader becomes a texture first.
    void apply_preview_results(kavelon_ui::UiContext& ctx);
    void apply_deletion_outcomes(kavelon_ui::UiContext& ctx);
    void poll_routing_copy(kavelon_ui::UiContext& ctx);
    void poll_disc_images(kavelon_ui::UiContext& ctx);
    void poll_delivery(kavelon_ui::UiContext& ctx);
    void poll_archive();
    void poll_disk_archive();
    // Every waiting listing of the folder browser; only the one it waits
    // for is shown.
    void drain_browser_listings();
    void poll_disk_listing();
    void poll_disk_trash(kavelon_ui::UiContext& ctx);

    // Operations several steps share.

    // Closes the first open window of the fixed order; false when none was.
    bool close_topmost_window();
    // Opens a local folder as the gallery source. `keep_root` keeps the
    // tree's root when the folder lies within it. Failures go to the status.
    void open_folder_with_tree(const std::filesystem::path& folder, kavelon_ui::UiContext& ctx, bool keep_root);
    // Opens the program's folder browser for a purpose, at `preferred` when
    // that is a folder; nothing outside the desktop program.
    void open_browser_dialog(kavelon_ui::UiContext& ctx, BrowserPurpose purpose,
                             std::optional<std::filesystem::path> preferred);
    // Starts one listing of the folder browser on a thread of its own.
    void spawn_browser_load(kavelon_ui::UiContext& ctx, BrowserLoad load, bool show_hidden);
    // A folder chosen in the browser goes where the browser's purpose says.
    void use_chosen_folder(kavelon_ui::UiContext& ctx, const std::filesystem::path& folder);
    // Adds the folder to the routing folders unless it is there, makes it
    // the active one and stores them.
    void activate_routing_folder(std::string_view folder);
    // Store the routing folders and the export layout; a failure is the
    // status text.
    void persist_routing_folders();
    void persist_export_layout();
    // Opens a folder of the signed-in user's Disk as the gallery source.
    void open_cloud_folder(const kavelon_domain::RemotePath& folder, kavelon_ui::UiContext& ctx);
    // Opens a public link read-only as the gallery source.
    void open_share_folder(kavelon_ui::UiContext& ctx, const kavelon_domain::ShareLink& link);
    // Opens the folder and starts the demo tour on it.
    void start_demo_tour(const std::filesystem::path& folder, kavelon_ui::UiContext& ctx);
    // The chosen frames as files to send.
    [[nodiscard]] std::vector<DeliveryFile> delivery_files();
    // Starts a ZIP export of the chosen frames: the "Export to ZIP" window.
    void export_archive();
    // The proposed archive name: the tree's current folder, else kavelon.zip.
    [[nodiscard]] std::string default_archive_name() const;
    // One entry per planned output, in order.
    [[nodiscard]] std::vector<ArchiveEntry> archive_items(std::span<const kavelon_export::ExportOutput> outputs) const;
    // The window's two buttons; both drop the pending archive.
    void create_pending_archive();
    void cancel_pending_archive();
    // The pending archive's counts, planned again only for a new mode.
    void plan_pending_archive();
    // Opens the What's new window on the user changelog, parsed afresh.
    void open_changelog();
    // The viewer's previews. The loader is made on first use.
    ViewerPreviewLoader& preview_loader(kavelon_ui::UiContext& ctx);
    // Asks for the frame's preview unless the texture in memory matches its
    // recipe and the histogram is there or not wanted; `forced` asks anyway.
    void ensure_preview(const PhotoId& id, const std::filesystem::path& path, bool forced, kavelon_ui::UiContext& ctx);
    [[nodiscard]] bool resident_preview_matches(const PhotoId& id, const kavelon_domain::EditRecipe& recipe) const;
    // Frames moved to the trash leave the maps, the gallery and the store;
    // the viewer closes when any went.
    void forget_deleted_frames(std::span<const DeletedFrame> moved, kavelon_ui::UiContext& ctx);

    // The full-screen viewer: prepared, drawn and its requests applied, each
    // frame it is open (drawn among the floating windows).
    void render_lightbox(kavelon_ui::UiContext& ctx);
    // The viewer's recipe of the photo when the slot holds it, else the
    // identity.
    [[nodiscard]] kavelon_domain::EditRecipe lightbox_recipe_for(const PhotoId& id) const;
    // The stored recipe made on the file's current version; never the
    // identity.
    [[nodiscard]] std::optional<kavelon_domain::EditRecipe> stored_recipe(const PhotoId& id,
                                                                          const std::filesystem::path& path);
    void sync_gallery_edit_marker(const PhotoId& id, const std::filesystem::path& path);
    // Opens the keyboard shortcuts window with its search field focused.
    void open_shortcuts();
    // Puts the shortcuts window's status into the status line and stores
    // the bindings when they changed.
    void report_shortcuts(const ShortcutsOutcome& outcome);

    // The floating toolbar: logo and menu bar, the culling commands, the
    // source and state. Fills `requests`, which the hand-off applies.
    void toolbar(kavelon_ui::UiContext& ctx, ToolbarRequests& requests);
    void menu_bar(kavelon_ui::UiContext& ctx, ToolbarRequests& requests);
    // "Recent sources": a sub-menu inside a menu, else a menu button.
    // Removals and unavailable folders are dealt with inside.
    void recent_folders_menu(kavelon_ui::UiContext& ctx, bool in_menu, std::optional<std::string>& folder_to_open,
                             std::optional<std::string>& link_to_open);
    // Opening the About window: both site requests start again.
    void refresh_site_content();
    // The logo as a square of `size` points; false while it is not loaded.
    bool brand_logo(float size);
    // The logo and the product's name side by side.
    void brand_hero(float size);

    // The edited general settings become the application's and are stored,
    // with the side effects of a withdrawn consent, another fingerprint
    // algorithm and another cache budget.
    void apply_settings_change(const kavelon_settings::AppSettings& edited);
    void revoke_exif_consent();
    void invalidate_previews_for_hash_change();

    // Write-back of one choice; a failure goes to the status line.
    void set_language(i18n::Lang lang);
    void set_theme(kavelon_settings::Theme theme);
    void persist_app_settings();
    void persist_gallery_ui();
    void persist_gallery_view();
    void persist_similarity();
    void persist_pending_cameras();
    void persist_pending_report();

    // What the sign-in panel asked for in a frame, and its one-shot effects
    // (open the confirmation page, copy the code); every caller of the
    // panel applies the effects first.
    void apply_login_action(std::optional<LoginAction> action);
    void apply_login_effects(kavelon_ui::UiContext& ctx);
    // Usage reports, on the UI thread. The poll takes a finished send, the
    // tick moves counter growth into the pending totals and starts a due
    // report; the flush after a deletion batch and at shut-down stores them
    // and starts one at once.
    void poll_usage_report(kavelon_ui::UiContext& ctx);
    void tick_usage_reporting(kavelon_ui::UiContext& ctx);
    void flush_usage_delta();
    // Seals the pending totals unless a report is sealed, then sends it.
    void start_pending_report();
    [[nodiscard]] UsageReport usage_report_shell() const;

    // The Yandex Disk folder window at the Disk's root, listed afresh.
    void open_disk_window();
    // Lists the Disk window's folder on a thread of its own; only the newest
    // listing is taken in.
    void request_disk_listing();
    // The whole Disk's photo stream as the gallery source, or the reason in
    // the status line.
    void open_disk_stream(kavelon_ui::UiContext& ctx);
    [[nodiscard]] bool disk_signed_in() const;

    // The gallery of the source.

    // A remote source's load starts; the gallery shown stays until the
    // first page of its listing has arrived.
    void begin_opening(OpeningSource opening);
    // The source being opened replaces the gallery once its first page has
    // arrived; its failure goes to the status line (and the link window)
    // and leaves the gallery as it was. Every frame, in every view.
    void take_opening_source(kavelon_ui::UiContext& ctx);
    // Takes the load session's messages of this frame: the gallery, the
    // thumbnails, failures and progress.
    void poll_load(kavelon_ui::UiContext& ctx);
    // Makes the built gallery the current one and reconnects it with the
    // catalogue: edited markers, moved photos, stale deletion marks.
    void install_gallery(kavelon_gallery::Gallery gallery);
    // Forgets the previous source before another one opens, and stops the
    // work that reads frames through it.
    void reset_gallery_state(kavelon_ui::UiContext& ctx);
    // Of the reset: exports that read remote frames stop, local ones run on.
    void stop_source_bound_work();
    // Scans and installs the folder on the calling thread (the headless
    // self-test): the number of frames, or why not.
    std::expected<std::size_t, std::string> scan_folder_sync(const std::filesystem::path& folder);

    // The one order of the frames the user sees: indices into the gallery.
    // Computed once within a frame while its inputs stay.
    [[nodiscard]] std::vector<std::size_t> visible_indices() const;
    // True when the active frame was set or changed.
    bool move_active_by(std::int64_t offset);
    void jump_active(bool to_last);
    [[nodiscard]] std::optional<PhotoId> lightbox_id() const;
    void jump_lightbox(bool to_last);
    void page_lightbox(bool forward);
    // Back to the gallery, or to the comparison the viewer was opened from
    // while it is still open.
    void close_lightbox();
    // Unmarks the visible frames; hidden ones keep their marks.
    void clear_visible_marks();
    // For these gallery positions, one frame's cells in drawing order,
    // thumbnails from the load session; what waits for other cells is
    // dropped.
    void queue_thumbnail_requests(std::span<const std::size_t> indices);
    // The additive click: in or out of the frames marked for tagging.
    void toggle_checked(const PhotoId& id);

    // Re-sorts the gallery by the chosen order; the active and the viewer
    // frame stay on their photos.
    void apply_sort();
    // Splits the similar series into sets and loads the next one.
    void run_golden_ratio();
    void load_golden(const kavelon_domain::GoldenSelection& set, std::size_t position);

    // The period button of the sort bar, with the picker in its popup.
    PeriodChoice date_filter_button();
    // True when the capture-period filter changed (and was stored).
    bool apply_period_choice(const PeriodChoice& choice);
    // After frames left the gallery: the census again, and a period that
    // no longer holds a frame is cleared and stored.
    void refresh_date_census();
    // The sort and search bar: the content of its panel above the grid.
    void sort_panel(kavelon_ui::UiContext& ctx);
    void sort_bar(kavelon_ui::UiContext& ctx);

    // Culling to the trash.

    // "Delete marked": captures the marked files on a worker; the review
    // opens once they are captured.
    void request_deletion_review();
    // "To trash": hands the captured marks to a trash run, or says why not.
    void confirm_deletions();
    // The File menu's "Open the Disk trash".
    void open_disk_trash();

    // Photo identity across moves.

    // Once per installed gallery: stored rows follow frames listed under a
    // new id when the move is proven. `recipe_ids`: photos with a stored
    // recipe other than the identity.
    void adopt_photo_keys(const std::unordered_set<PhotoId>& recipe_ids);
    void apply_adoption(std::span<const MovePair> pairs, const std::unordered_set<PhotoId>& recipe_ids);
    // False when the catalogue refused; then nothing moved, in memory either.
    bool rekey_where_stored(std::span<const MovePair> pairs);
    void remember_photo_keys(std::span<const PhotoId> photos) override;
    void forget_unused_photo_keys(std::span<const PhotoId> photos) override;
    void tag_deleted(const kavelon_domain::TagId& id) override;
    void set_status(i18n::Message text) override { chrome.status = std::move(text); }

    // Parts of the body and the reset that other areas fill in.
    void host_comparison(kavelon_ui::UiContext& ctx);
    void handle_gallery_and_viewer_keys(kavelon_ui::UiContext& ctx);
    // Copies the frames into the active routing folder; frames filed into
    // several folders wait for the confirmation.
    void copy_ids_to_routing_folder(std::span<const PhotoId> ids);
    // Starts the copy or the disc images into the active routing folder.
    void run_routing_copy(std::span<const PhotoId> ids);
    // The folder tree's menu: the folder becomes the active routing folder,
    // the layout is set for the request and stored, then the copy key's
    // frames are copied.
    // The routing window's preview of the copy key's frames, planned anew
    // only when the frames, the layout, the gallery, a recipe or a tag changed.
    const RoutingPreview& routing_preview();
    void export_selection_to_tree_folder(const std::filesystem::path& folder, TreeExportRequest request);
    // What planning reads of the application now.
    [[nodiscard]] kavelon_export::ExportSource export_source() const;
    // The active routing folder's text, when one is active.
    [[nodiscard]] std::optional<std::string> active_routing_folder() const;
    // The folder tree of a local gallery: takes the listings that arrived,
    // draws the panel at the left while the gallery shows and applies what
    // it asked for. Leaves its width in `chrome.tree_width`.
    void draw_directory_tree_panel(kavelon_ui::UiContext& ctx);
    // The strip below the gallery, right of the tree; leaves its height in
    // `chrome.status_height`.
    void draw_status_bar(kavelon_ui::UiContext& ctx);
    // What the status bar says, left to right: shown and total frames, their
    // size, then the comparison, tag and deletion counts that are not 0.
    [[nodiscard]] std::vector<std::string> status_texts() const;
    // The frame time after them, only when the settings ask for it.
    [[nodiscard]] std::optional<FrameTimingText> status_frame_time() const;
    // Hides or shows the panels around the gallery, stores it and says so.
    void set_fullscreen(bool on);
    // The central panel while no gallery is installed, in the current
    // window: the ways to open a source, then the load and status lines.
    // What the buttons chose opens after it is drawn.
    void start_screen(kavelon_ui::UiContext& ctx);
    void draw_gallery_view(kavelon_ui::UiContext& ctx);
    void log_scroll_profile();

    // The grid's cells asked for these in one frame; applied after it in
    // their fixed order.
    void apply_gallery_actions(kavelon_ui::UiContext& ctx, const GalleryActions& actions);
    // Puts the text on the clipboard and says so: kind 0 a file name, 1 a
    // full path.
    void copy_clipboard_text(kavelon_ui::UiContext& ctx, const std::string& text, std::uint8_t kind);
    // The viewer's previews, caches, counted cameras and preview loader.
    void forget_source_previews(kavelon_ui::UiContext& ctx);
    // The comparison, the one kept aside and the editor's return frame.
    void drop_comparison();

    // The compare view.

    // Opens the comparison of the comparison set's frames that have a local
    // file; true when it opened, else the status line says why.
    bool start_comparison(kavelon_ui::UiContext& ctx);
    // Opens the viewer's frame alone in the editor with the viewer's recipe
    // of it; a comparison the viewer was opened from is kept aside.
    bool start_single_editor(kavelon_ui::UiContext& ctx, const kavelon_domain::EditRecipe& viewer_recipe);
    // The open comparison's recipe of the photo, if it shows it.
    [[nodiscard]] std::optional<kavelon_domain::EditRecipe> compare_recipe_for(const PhotoId& id) const;
    // Stores each frame's recipe for the current version of its file (the
    // identity removes it); failures go to the status line.
    void persist_recipes(std::vector<kavelon_edit::FrameRecipe> frames);
    // The viewer's recipe of a frame, set and stored; its preview is asked
    // for again, and an edit that cannot be stored stays for the source.
    void set_lightbox_recipe(const PhotoId& id, const std::filesystem::path& path,
                             const kavelon_domain::EditRecipe& recipe);
    // Writes the composition overlay setting.
    void persist_overlay();

    // Tags, albums and photos moved on Disk.

    // The "Tags" window, for the toolbar's toggle and the menus.
    void open_tag_window();
    void toggle_tag_window();
    // An album's frames: the highlighted ones, else the comparison, else
    // the active frame; in their order.
    [[nodiscard]] std::vector<PhotoId> album_selection_ids() const;
    // The capture day of the first album frame the gallery has; empty when
    // none has.
    [[nodiscard]] std::string album_suggested_name();
    // Opens the album window of the source, or says in the status line why
    // there is none.
    void create_album();
    // The local album window's "Create": checks the destination and starts
    // making its folder.
    void create_local_album(kavelon_ui::UiContext& ctx);
    // The local album's folder exists: its frames go to the copy.
    void fill_local_album(const std::filesystem::path& folder, std::vector<PhotoId> frames);
    // One plain copy per frame whose gallery item has a media path, in order.
    [[nodiscard]] std::vector<kavelon_export::RoutingCopyItem> run_album_copy_to(std::span<const PhotoId> frames);
    // Background results: moves the Disk confirmed, and the albums.
    void poll_cloud_moves(kavelon_ui::UiContext& ctx);
    void poll_album(kavelon_ui::UiContext& ctx);
    // Adds the frame to the comparison set, or takes it out, and says in the
    // status line where the count stands; a fifth frame is refused.
    void toggle_selection(const PhotoId& id);
    // The frames an action applies to: the frame in the viewer, else the
    // checked frames in pick order, else the active frame, else none.
    [[nodiscard]] std::vector<PhotoId> copy_target_ids() const;
    // The highlighted frames, in marking order, become the comparison set
    // up to its limit; false when none is highlighted.
    bool space_select_for_comparison();
    // The checked frames become the visible ones, in display order.
    void select_all_visible();

    Backends backends;
    GalleryArea gallery;
    ViewerArea viewer;
    SelectionArea selection;
    SourcesArea sources;
    ExportArea exports;
    SiteArea site;
    ChromeArea chrome;
    WindowsArea windows;
    StartupFlags startup;
    PreviewStoreArea preview;
    // Reaches the window from threads started before the first frame.
    std::shared_ptr<RepaintRelay> repaint_relay = std::make_shared<RepaintRelay>();
    CatalogueArea catalogue;
    CompareArea compare;
    SignInArea sign_in;

    // The general settings' preview lifetime and byte budget.
    [[nodiscard]] std::chrono::seconds cache_lifetime() const;
    [[nodiscard]] std::uint64_t cache_budget_bytes() const;
    // What every load session makes its thumbnails with: the preview store
    // when attached, the thumbnail edge and the fingerprint of the settings.
    [[nodiscard]] kavelon_preview::ThumbnailSettings thumbnail_settings() const;

private:
    [[nodiscard]] std::vector<std::size_t> compute_visible_indices() const;
    template <class Backend>
    void take_archive_result(Backend* backend, const ArchiveTexts& texts);

    // The toolbar's second and third rows.
    void toolbar_commands(kavelon_ui::UiContext& ctx, ToolbarRequests& requests);
    void source_buttons(kavelon_ui::UiContext& ctx, ToolbarRequests& requests);
    void disk_button();
    void marks_buttons();
    void toolbar_state();
    void file_menu(kavelon_ui::UiContext& ctx, ToolbarRequests& requests);
    void view_menu();

    // The recipes of the open and the kept comparison, stored before they
    // are dropped (a new source, shut-down).
    void store_open_comparisons();
    // Leaves the compare view back to the gallery or the viewer.
    void leave_comparison(kavelon_edit::Comparison view);
    // The next golden selection after `view`; false when none opened.
    bool next_golden_selection(kavelon_ui::UiContext& ctx, const kavelon_edit::Comparison& view);
    void apply_compare_outcome(kavelon_edit::Comparison& view, const kavelon_edit::CompareOutcome& outcome);
    void store_compare_state(const kavelon_edit::Comparison& view);
    void open_frame_in_viewer(const PhotoId& id);
    // The frames' recipes with the gallery's remote versions.
    [[nodiscard]] std::vector<kavelon_edit::FrameRecipe> frame_recipes(const kavelon_edit::Comparison& view);
    [[nodiscard]] std::vector<kavelon_edit::FrameRecipe> with_listed_versions(
        std::vector<kavelon_edit::FrameRecipe> frames);
    // The stored choices as the first frame's read takes and gives them.
    [[nodiscard]] kavelon_settings::FirstFrameState stored_choices() const;
    void adopt_stored_choices(kavelon_settings::FirstFrameState state);
    void reopen_last_folder(const kavelon_settings::LastFolderPlan& plan, kavelon_ui::UiContext& ctx);

    // Counter growth since the marks; pending only while the consent is on.
    void take_counter_growth();
    // Nothing is sealed or sent before the first-run question is answered.
    [[nodiscard]] bool welcome_unanswered() const;
    void persist_pending_stats();

    // Stores the folder as the last one and its root, and (unless the tree
    // walked to it) puts it into the recent folders.
    void remember_opened_folder(const std::filesystem::path& folder, const std::filesystem::path& root,
                                bool keep_root);

    // Viewer previews.
    void install_tier(kavelon_preview::PreviewMessage::Ready ready, const std::optional<PhotoId>& shown,
                      kavelon_ui::UiContext& ctx);
    void forget_preview_of(const PhotoId& id);
    void count_camera(const PhotoId& id, const kavelon_image::ExifSummary& exif);
    void purge_stored_previews(const DeletedFrame& frame);
    // The viewer's frame, recipes and requests.
    [[nodiscard]] const kavelon_gallery::GalleryItem* item_of(const PhotoId& id);
    [[nodiscard]] std::optional<kavelon_domain::ResourceVersion> remote_version_of(const PhotoId& id);
    void bring_recipe_slot(const kavelon_gallery::GalleryItem& item);
    [[nodiscard]] viewer::LightboxFrame prepare_lightbox_frame(kavelon_ui::UiContext& ctx);
    [[nodiscard]] bool copy_image_key_pressed(kavelon_ui::UiContext& ctx) const;

    std::vector<std::unique_ptr<FloatingWindow>> floating_windows_;
};

}  // namespace kavelon_app
