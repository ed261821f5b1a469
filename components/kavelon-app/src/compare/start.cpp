// Opening the compare view over the comparison set, or the single editor
// over the viewer's frame.

#include "kavelon_app/app.hpp"
#include "kavelon_edit/compare/open.hpp"
#include "kavelon_edit/compare/store.hpp"
#include "window_textures.hpp"

namespace kavelon_app {

namespace {

using kavelon_edit::OpenCandidate;

// Only a file on this machine can be edited; a Disk frame's media address
// is not one.
std::optional<std::filesystem::path> local_file(const kavelon_gallery::GalleryItem& item) {
    // A media path that parses as a remote address yields no file, so the candidate is still
    // listed but without a local path.
    if (!item.media_path || kavelon_domain::RemotePath::from_uri_path(item.media_path->string())) return std::nullopt;
    return item.media_path;
}

kavelon_edit::CompareServices services(const KavelonApp& app, kavelon_ui::UiContext& ctx) {
    kavelon_edit::CompareServices s;
    s.textures = std::make_shared<compare::WindowTextures>(ctx.textures());
    s.repaint = ctx.repainter();
    s.decode = app.compare.decode;
    return s;
}

// What both openings hand the view: the candidate, its preview, the
// overlay, the bindings, the marks and the stored switches.
void add_candidate(KavelonApp& app, const kavelon_gallery::GalleryItem& item, kavelon_edit::OpenRequest& request) {
    // The photo is added before the thumbnail lookup, so a frame with no thumbnail still opens; it
    // merely has no entry in request.textures.
    request.photos.push_back(OpenCandidate{item.id, item.name, local_file(item)});
    const auto it = app.gallery.thumbnails.find(item.id);
    if (it == app.gallery.thumbnails.end()) return;
    request.textures[item.id] = {it->second.id, static_cast<std::uint32_t>(it->second.width),
                                 static_cast<std::uint32_t>(it->second.height)};
}

// The request points into the application: the deletion queue by address and the reader of the
// stored switches by reference to app. Both must stay in place for as long as the view may use
// them.
kavelon_edit::OpenRequest request_for(KavelonApp& app) {
    kavelon_edit::OpenRequest request;
    request.overlay = app.viewer.overlay;
    request.keybindings = app.chrome.key_bindings;
    request.deletion = &app.catalogue.marks.panel().queue;
    request.read_ui_state = [&app] { return kavelon_settings::load_compare_ui(app.backends.settings); };
    return request;
}

}  // namespace

bool KavelonApp::start_comparison(kavelon_ui::UiContext& ctx) {
    if (!gallery.gallery) return false;
    kavelon_edit::OpenRequest request = request_for(*this);
    // The order of the comparison set becomes the order of the photos. An id the gallery no longer
    // lists is passed over without a message.
    for (const PhotoId& id : selection.comparison.ids()) {
        if (const auto index = gallery.item_index.find(*gallery.gallery, id)) {
            add_candidate(*this, gallery.gallery->items[*index], request);
        }
    }
    request.golden = selection.golden;
    // Frames get their recipes from the stored edits here, whereas the single editor is seeded
    // with the recipe the viewer hands it.
    request.stored_recipes = [this](std::span<const kavelon_edit::CompareFrame> frames) {
        return kavelon_edit::stored_recipes(catalogue.edits, frames);
    };
    kavelon_edit::Opened opened = kavelon_edit::open_comparison(std::move(request), services(*this, ctx));
    if (opened.status) chrome.status = *opened.status;
    // Up to here only the status may have changed, so a refused opening leaves the present
    // comparison, the suspended one and the viewer as they were.
    if (!opened.comparison) return false;
    // Read before the move below empties opened.comparison.
    compare.stored_ui = opened.comparison->ui_state();
    store_open_comparisons();  // both are replaced
    compare.open = std::move(opened.comparison);
    // A new comparison starts afresh: nothing waits behind it and there is no frame to return to,
    // so leftovers of an earlier single editor must go.
    compare.suspended.reset();
    compare.editor_return.reset();
    viewer.open_index.reset();
    viewer.opened_from_comparison = false;
    chrome.central_view = kavelon_domain::AppState::Comparing;
    // Counts comparisons only; start_single_editor leaves it alone.
    ++compare.started;
    return true;
}

bool KavelonApp::start_single_editor(kavelon_ui::UiContext& ctx, const kavelon_domain::EditRecipe& viewer_recipe) {
    // The index is checked against the present size, since an index kept from a longer gallery
    // would read past the end: with 5 items, 4 passes and 5 is refused.
    if (!gallery.gallery || !viewer.open_index || *viewer.open_index >= gallery.gallery->items.size()) return false;
    const kavelon_gallery::GalleryItem& item = gallery.gallery->items[*viewer.open_index];
    kavelon_edit::OpenRequest request = request_for(*this);
    add_candidate(*this, item, request);
    request.single_editor = true;
    kavelon_edit::Opened opened = kavelon_edit::open_comparison(std::move(request), services(*this, ctx));
    if (opened.status) chrome.status = *opened.status;
    if (!opened.comparison) return false;
    // The seed is a local that the span merely points at, so it has to live through the call.
    // Seeding comes before ui_state is read and before the view is moved into place.
    const std::pair<PhotoId, kavelon_domain::EditRecipe> seed{item.id, viewer_recipe};
    opened.comparison->seed_recipes(std::span(&seed, 1));
    compare.stored_ui = opened.comparison->ui_state();
    // Whatever is replaced has its edits stored first.
    if (viewer.opened_from_comparison) {
        // The open comparison is about to be set aside, not dropped, so only an older suspended
        // one is lost and needs storing. That is why nullptr stands in the place of the open one.
        const kavelon_edit::Comparison* replaced = compare.suspended ? &*compare.suspended : nullptr;
        if (auto status = kavelon_edit::store_at_shutdown(catalogue.edits, nullptr, replaced)) chrome.status = *status;
        // Must come before compare.open is assigned below, or the comparison to come back to would
        // be overwritten.
        compare.suspended = std::move(compare.open);
    } else {
        // Not opened from a comparison, so neither the open nor the suspended view survives, and
        // both are stored before they go.
        store_open_comparisons();
        compare.suspended.reset();
    }
    compare.open = std::move(opened.comparison);
    // Remembers the edited frame by id, not by index. Unlike start_comparison, viewer.open_index
    // is kept.
    compare.editor_return = item.id;
    viewer.opened_from_comparison = false;
    chrome.central_view = kavelon_domain::AppState::Comparing;
    return true;
}

}  // namespace kavelon_app
